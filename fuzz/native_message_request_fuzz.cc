// The extension's request parser on any message body.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "application/services/native_message_service.h"
#include "fuzz/fuzz_support.h"

using quillbend::application::NativeMessageService;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string message(reinterpret_cast<const char*>(data), size);
  std::optional<NativeMessageService::LaunchUrlCommand> command;
  try {
    command = NativeMessageService::ParseCommand(message);
  } catch (const nlohmann::json::exception&) {
    return 0;
  } catch (const std::invalid_argument&) {
    return 0;
  }
  if (!command) return 0;
  (void)command->ToString();
  // The answer echoes the URL and must stay JSON that gives it back.
  const std::string answer =
      NativeMessageService::LaunchUrlCommandResponse{true, command->Url.value_or("")}.ToJson();
  const auto parsed = nlohmann::json::parse(answer);
  if (parsed.at("Url").get<std::string>() != command->Url.value_or("")) {
    quillbend::fuzz::Fail("the answer does not give the URL back");
  }
  return 0;
}
