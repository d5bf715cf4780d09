// The extension host's conversation on any input stream: frames of a 32-bit length and JSON,
// delivered in pieces of a size the first byte picks. Every answer written must be one
// well-formed frame of {"Ok":true,"Url":...}.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "application/logging/logger.h"
#include "application/services/empty_event_service.h"
#include "application/services/native_message_service.h"
#include "fuzz/fuzz_support.h"

using namespace quillbend::application;

namespace {

class PieceInput : public IByteInput {
 public:
  PieceInput(const uint8_t* data, size_t size, size_t piece)
      : data_(data), size_(size), piece_(piece) {}
  size_t Read(char* buffer, size_t size) override {
    const size_t n = std::min({size, piece_, size_ - at_});
    std::memcpy(buffer, data_ + at_, n);
    at_ += n;
    return n;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t piece_;
  size_t at_ = 0;
};

class StringOutput : public IByteOutput {
 public:
  explicit StringOutput(std::string* out) : out_(out) {}
  void Write(const char* data, size_t size) override { out_->append(data, size); }
  void Flush() override {}

 private:
  std::string* out_;
};

// Renders every entry, so the message templates meet the input too.
class RenderingLogger : public ILogger {
 public:
  bool IsEnabled(LogLevel) const override { return true; }
  void Write(LogLevel, std::string_view message_template,
             const std::vector<std::string>& args) override {
    (void)RenderTemplate(message_template, args);
  }
};

void CheckAnswers(const std::string& out) {
  size_t at = 0;
  while (at < out.size()) {
    if (out.size() - at < 4) quillbend::fuzz::Fail("answer cut inside its length");
    int32_t length = 0;
    std::memcpy(&length, out.data() + at, 4);
    at += 4;
    if (length < 0 || static_cast<size_t>(length) > out.size() - at) {
      quillbend::fuzz::Fail("answer length does not match its body");
    }
    const auto answer = nlohmann::json::parse(out.substr(at, static_cast<size_t>(length)), nullptr,
                                              /*allow_exceptions=*/false);
    if (!answer.is_object() || answer.value("Ok", false) != true || !answer.contains("Url") ||
        !answer["Url"].is_string()) {
      quillbend::fuzz::Fail("answer is not {\"Ok\":true,\"Url\":...}");
    }
    at += static_cast<size_t>(length);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = data[0] == 0 ? size : data[0];
  std::string out;
  NativeMessageService::Setup setup;
  setup.platform = PlatformKind::Linux;
  setup.open_streams = [&] {
    return ByteStreams{std::make_unique<PieceInput>(data + 1, size - 1, piece),
                       std::make_unique<StringOutput>(&out)};
  };
  NativeMessageService service(std::make_shared<EmptyEventService>(),
                               std::make_shared<RenderingLogger>(), setup);
  service.RunAsync();
  CheckAnswers(out);
  return 0;
}
