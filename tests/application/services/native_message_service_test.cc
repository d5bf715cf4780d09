// The browser-extension conversation: framing, parsing, publishing, replies and how broken
// input ends the loop.
#include "application/services/native_message_service.h"

#include <cstdint>

#include <gtest/gtest.h>

#include <ostream>

#include "fakes/host_fakes.h"
#include "fakes/native_frames.h"

namespace quillbend::application {
namespace {

using quillbend::fakes::Frame;
using quillbend::fakes::FrameLength;
using quillbend::fakes::MemoryInput;
using quillbend::fakes::MemoryOutput;
using quillbend::fakes::OutputRecord;
using quillbend::fakes::RecordingEventBus;
using quillbend::fakes::RecordingLogger;

// Expected framed reply for a URL given as JSON text; for example Reply(R"("x")") frames
// {"Ok":true,"Url":"x"}.
std::string Reply(const std::string& url_json) {
  return Frame("{\"Ok\":true,\"Url\":" + url_json + "}");
}

// Run builds a Linux service whose open_streams hands out in-memory streams, then runs the loop on
// the calling thread. MemoryInput sets input_closed_ when closed, and MemoryOutput records
// written, flushed and closed state in output_. Any exception from the loop reaches the test.
class NativeMessageLoopTest : public ::testing::Test {
 protected:
  // Runs the loop over `input`, delivered in reads of at most `chunk` bytes.
  void Run(const std::string& input, std::size_t chunk = 0, bool fail_at_end = false) {
    NativeMessageService::Setup setup;
    setup.platform = PlatformKind::Linux;
    setup.open_streams = [this, input, chunk, fail_at_end] {
      return ByteStreams{std::make_unique<MemoryInput>(input, chunk, fail_at_end, &input_closed_),
                         std::make_unique<MemoryOutput>(output_)};
    };
    NativeMessageService service(events_, logger_, setup);
    service.RunAsync();
  }

  std::vector<std::string> Errors() const { return logger_->Lines(LogLevel::Error); }

  std::shared_ptr<RecordingEventBus> events_ = std::make_shared<RecordingEventBus>();
  std::shared_ptr<RecordingLogger> logger_ = std::make_shared<RecordingLogger>();
  std::shared_ptr<OutputRecord> output_ = std::make_shared<OutputRecord>();
  bool input_closed_ = false;
};

// Per-case expectations: URLs published in order, the exact output bytes, and the number of error
// lines. PrintTo makes gtest show only the case name.
struct LoopCase {
  const char* name;
  std::string input;
  std::vector<std::string> published;
  std::string output;
  std::size_t errors;
  friend void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.name; }
};

class NativeMessageFramesTest : public NativeMessageLoopTest,
                                public ::testing::WithParamInterface<LoopCase> {};

TEST_P(NativeMessageFramesTest, RepliesToEachWellFormedRequest) {
  const LoopCase& c = GetParam();
  // Whole input in one read, then the same split into single bytes: the result must not
  // depend on how the bytes arrive.
  for (std::size_t chunk : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
    SCOPED_TRACE("chunk " + std::to_string(chunk));
    // The fakes are replaced on each pass because Run reads these members when it builds the
    // service.
    events_ = std::make_shared<RecordingEventBus>();
    logger_ = std::make_shared<RecordingLogger>();
    output_ = std::make_shared<OutputRecord>();
    Run(c.input, chunk);
    EXPECT_EQ(events_->RequestedUrls(), c.published);
    EXPECT_EQ(output_->bytes, c.output);
    EXPECT_EQ(Errors().size(), c.errors);
    // The streams are closed on every path, including after the errors some cases log.
    EXPECT_TRUE(input_closed_);
    EXPECT_TRUE(output_->closed);
  }
}

// One byte over 64 MiB: 64 * 1024 * 1024 + 1 = 67108865, the length named in the oversized-length
// log line.
const std::string kOversized = FrameLength(64 * 1024 * 1024 + 1);

// A null message or one without Url is answered with an empty Url and nothing published, while an
// empty string Url is published. A zero-length frame, a number Url or invalid JSON each log one
// error, and the loop then reads the next frame. Arrays and trailing commas get no answer. Invalid
// UTF-8 bytes each become U+FFFD. Input that ends inside a frame logs one error. A negative or
// oversized length ends the loop before the frame after it.
INSTANTIATE_TEST_SUITE_P(
    Frames, NativeMessageFramesTest,
    ::testing::Values(
        LoopCase{"EmptyInput", "", {}, "", 0},
        LoopCase{"LowerCaseUrl", Frame(R"({"url":"x"})"), {"x"}, Reply(R"("x")"), 0},
        LoopCase{"UpperCaseUrlOtherPropertiesIgnored",
                 Frame(R"({"id":7,"URL":"https://a.example/?q={x}"})"),
                 {"https://a.example/?q={x}"},
                 Reply(R"("https://a.example/?q={x}")"),
                 0},
        LoopCase{"QuotesAndControlsEscapedInReply",
                 Frame(R"({"Url":"a\"b\\c\n"})"),
                 {"a\"b\\c\n"},
                 Reply(R"("a\"b\\c\n")"),
                 0},
        LoopCase{"EmptyObject", Frame("{}"), {}, Reply(R"("")"), 0},
        LoopCase{"JsonNull", Frame("null"), {}, Reply(R"("")"), 0},
        LoopCase{"NullUrl", Frame(R"({"Url":null})"), {}, Reply(R"("")"), 0},
        LoopCase{"EmptyUrlIsPublished", Frame(R"({"Url":""})"), {""}, Reply(R"("")"), 0},
        LoopCase{"ZeroLengthThenNextFrame",
                 Frame("") + Frame(R"({"Url":"y"})"),
                 {"y"},
                 Reply(R"("y")"),
                 1},
        LoopCase{"NumberUrlNotAnswered",
                 Frame(R"({"Url":5})") + Frame(R"({"Url":"z"})"),
                 {"z"},
                 Reply(R"("z")"),
                 1},
        LoopCase{"InvalidJsonNotAnswered",
                 Frame("{\"Url\":") + Frame(R"({"Url":"z"})"),
                 {"z"},
                 Reply(R"("z")"),
                 1},
        LoopCase{"ArrayNotAnswered", Frame(R"(["x"])"), {}, "", 1},
        LoopCase{"TrailingCommaNotAnswered", Frame(R"({"Url":"x",})"), {}, "", 1},
        LoopCase{"TwoFramesInOrder",
                 Frame(R"({"Url":"1"})") + Frame(R"({"Url":"2"})"),
                 {"1", "2"},
                 Reply(R"("1")") + Reply(R"("2")"),
                 0},
        LoopCase{"InvalidUtf8Replaced",
                 Frame("{\"Url\":\"a\xFF\xC3(b\"}"),
                 {"a\xEF\xBF\xBD\xEF\xBF\xBD(b"},
                 Reply("\"a\xEF\xBF\xBD\xEF\xBF\xBD(b\""),
                 0},
        LoopCase{"NonAsciiKeptAsIs",
                 Frame("{\"Url\":\"https://\xE4\xBE\x8B.jp\"}"),
                 {"https://\xE4\xBE\x8B.jp"},
                 Reply("\"https://\xE4\xBE\x8B.jp\""),
                 0},
        LoopCase{"EndInsideLength",
                 Frame(R"({"Url":"1"})") + std::string("\x05\x00", 2),
                 {"1"},
                 Reply(R"("1")"),
                 1},
        LoopCase{"EndInsideBody", FrameLength(10) + "{\"Ur", {}, "", 1},
        LoopCase{"NegativeLengthEndsLoop", FrameLength(-1) + Frame(R"({"Url":"x"})"), {}, "", 1},
        LoopCase{"OversizedLengthEndsLoop", kOversized + Frame(R"({"Url":"x"})"), {}, "", 1}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(NativeMessageLoopTest, LogsTheConversation) {
  // 11 is the byte length of {"url":"x"}, and the lower-case url key still fills the command's
  // Url.
  Run(Frame(R"({"url":"x"})"));
  EXPECT_EQ(logger_->Lines(LogLevel::Debug),
            (std::vector<std::string>{
                "NativeMessageService.RunAsync(): Listening for messages from browser extension...",
                "NativeMessageService.RunAsync(): Received 11 bytes of data: {\"url\":\"x\"}",
                "NativeMessageService.RunAsync(): No more data; exiting"}));
  EXPECT_EQ(logger_->Lines(LogLevel::Information),
            (std::vector<std::string>{
                "NativeMessageService.RunAsync(): Received command LaunchUrlCommand { Url = x }"}));
}

TEST_F(NativeMessageLoopTest, CommandIsLoggedAsTextOrNullWhenAbsent) {
  // A JSON null yields no command and is logged as null, while {} yields a command with an empty
  // Url.
  Run(Frame("null") + Frame("{}"));
  EXPECT_EQ(logger_->Lines(LogLevel::Information),
            (std::vector<std::string>{
                "NativeMessageService.RunAsync(): Received command null",
                "NativeMessageService.RunAsync(): Received command LaunchUrlCommand { Url =  }"}));
}

TEST_F(NativeMessageLoopTest, ParseErrorIsLoggedWithTheError) {
  Run(Frame("not json"));
  auto entries = logger_->Entries();
  ASSERT_FALSE(entries.empty());
  // The parse error is expected to be followed by exactly one more entry. error_text holds the
  // parser's own message.
  const auto& last_error = entries[entries.size() - 2];
  EXPECT_EQ(last_error.level, LogLevel::Error);
  EXPECT_EQ(last_error.text, "NativeMessageService.RunAsync(): Could not parse json message");
  EXPECT_NE(last_error.error_text, "");
}

TEST_F(NativeMessageLoopTest, OversizedLengthIsReportedAndNeverRead) {
  // The 100 bytes after the length are never read, nothing is answered, and the one error names
  // 67108865.
  Run(kOversized + std::string(100, 'x'));
  EXPECT_EQ(Errors(), (std::vector<std::string>{
                          "NativeMessageService.RunAsync(): Invalid message length 67108865; "
                          "exiting"}));
  EXPECT_EQ(output_->bytes, "");
}

TEST_F(NativeMessageLoopTest, ReplyFollowsTheCompletedPublication) {
  std::string output_during_publication = "unset";
  // The hook runs at each publication, so after the run it holds the output as it stood when the
  // second request was published.
  events_->OnPublish(
      [&](const domain::events::IEvent&) { output_during_publication = output_->bytes; });
  Run(Frame(R"({"Url":"1"})") + Frame(R"({"Url":"2"})"));
  EXPECT_EQ(output_during_publication, Reply(R"("1")")) << "the second request was published "
                                                           "only after the first reply";
  // Each reply is flushed on its own, so the flush record shows the output after the first reply
  // and then after both.
  EXPECT_EQ(output_->flushed,
            (std::vector<std::string>{Reply(R"("1")"), Reply(R"("1")") + Reply(R"("2")")}));
}

TEST_F(NativeMessageLoopTest, FailedPublicationStillAnswersOk) {
  // Publishing throws for every request.
  events_->OnPublish([](const domain::events::IEvent&) {
    throw std::runtime_error("Invalid regular expression");
  });
  Run(Frame(R"({"Url":"x"})"));
  // The reply is still Ok with the URL, and the error entry carries the exception's text.
  EXPECT_EQ(output_->bytes, Reply(R"("x")"));
  auto entries = logger_->Entries();
  auto it = std::find_if(entries.begin(), entries.end(),
                         [](const auto& e) { return e.level == LogLevel::Error; });
  ASSERT_NE(it, entries.end());
  EXPECT_EQ(it->text, "NativeMessageService.RunAsync(): Could not publish launch request");
  EXPECT_EQ(it->error_text, "Invalid regular expression");
}

TEST_F(NativeMessageLoopTest, FailedReplyIsLoggedAndTheLoopGoesOn) {
  // Only the first reply's write fails, and none of its bytes are kept.
  output_->failing_writes = 1;
  Run(Frame(R"({"Url":"1"})") + Frame(R"({"Url":"2"})"));
  // Both requests are still published, and only the second reply reaches the output.
  EXPECT_EQ(events_->RequestedUrls(), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(output_->bytes, Reply(R"("2")"));
  EXPECT_EQ(Errors(),
            (std::vector<std::string>{"NativeMessageService.RunAsync(): Could not send response"}));
}

TEST_F(NativeMessageLoopTest, ReadErrorReachesTheCallerAfterClosingTheStreams) {
  // The input fails once its data runs out. The first reply is written and both streams are closed
  // before the exception reaches Run's caller.
  EXPECT_THROW(Run(Frame(R"({"Url":"1"})"), 0, /*fail_at_end=*/true), std::runtime_error);
  EXPECT_EQ(output_->bytes, Reply(R"("1")"));
  EXPECT_TRUE(input_closed_);
  EXPECT_TRUE(output_->closed);
}

}  // namespace
}  // namespace quillbend::application
