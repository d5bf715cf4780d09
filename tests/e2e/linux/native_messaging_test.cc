// The program as a browser starts it for the companion extension: the exact bytes on standard
// output for what arrives on standard input.
#include <cstdint>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

#include "build_config.h"
#include "e2e/linux/e2e_fixture.h"
#include "fakes/native_frames.h"

namespace quillbend::fakes {
namespace {

const std::string kOrigin = std::string("chrome-extension://") + build::kChromeExtensionId + "/";

struct ConversationCase {
  const char* name;
  std::vector<std::string> pieces;  // written one after another, with a pause between
  std::string reply;                // every byte on standard output
  std::vector<std::string> routed;
  friend void PrintTo(const ConversationCase& c, std::ostream* os) { *os << c.name; }
};

class NativeMessagingTest : public E2eTest,
                            public ::testing::WithParamInterface<ConversationCase> {};

TEST_P(NativeMessagingTest, RepliesWithExactlyTheseBytes) {
  const ConversationCase& c = GetParam();
  AddStubBrowser("Stub Chrome", "example.com");
  // Debug entries galore: none of them may reach standard output.
  env_["QUILLBEND_DEBUG"] = "true";
  RunResult run = Run({kOrigin, "--parent-window=0"}, c.pieces, std::chrono::milliseconds(30));

  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, c.reply);
  // Each browser is started in frame order, once the one before has ended.
  std::vector<std::string> routed;
  for (const auto& start : StubStarts()) routed.push_back(start.back());
  EXPECT_EQ(routed, c.routed);
}

const std::string kRequest = R"({"Url":"https://example.com/n"})";
const std::string kReply = Frame(R"({"Ok":true,"Url":"https://example.com/n"})");
const std::string kSecond = R"({"url":"https://example.com/\"2\""})";
const std::string kSecondReply = Frame(R"({"Ok":true,"Url":"https://example.com/\"2\""})");

INSTANTIATE_TEST_SUITE_P(
    Conversations, NativeMessagingTest,
    ::testing::Values(
        ConversationCase{"OneRequest", {Frame(kRequest)}, kReply, {"https://example.com/n"}},
        ConversationCase{"TwoFramesInOneWrite",
                         {Frame(kRequest) + Frame(kSecond)},
                         kReply + kSecondReply,
                         {"https://example.com/n", "https://example.com/%222%22"}},
        ConversationCase{
            "FramesSplitAcrossWrites",
            {Frame(kRequest).substr(0, 2), Frame(kRequest).substr(2, 9),
             Frame(kRequest).substr(11) + Frame(kSecond).substr(0, 5), Frame(kSecond).substr(5)},
            kReply + kSecondReply,
            {"https://example.com/n", "https://example.com/%222%22"}},
        ConversationCase{"EmptyObject", {Frame("{}")}, Frame(R"({"Ok":true,"Url":""})"), {}},
        ConversationCase{"InvalidJsonGetsNoReply",
                         {Frame("{\"Url\":"), Frame(kRequest)},
                         kReply,
                         {"https://example.com/n"}},
        ConversationCase{"EndInsideAFrame", {FrameLength(40) + "{\"Url\":"}, "", {}},
        ConversationCase{"NegativeLength", {FrameLength(-5) + Frame(kRequest)}, "", {}},
        ConversationCase{
            "OversizedLength", {FrameLength(64 * 1024 * 1024 + 1) + Frame(kRequest)}, "", {}},
        ConversationCase{"NoInput", {}, "", {}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(E2eTest, OversizedLengthIsLogged) {
  RunResult run = Run({kOrigin}, {FrameLength(64 * 1024 * 1024 + 1)});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(LogText().find("[ERR] NativeMessageService.RunAsync(): Invalid message length "
                           "67108865; exiting\n"),
            std::string::npos)
      << LogText();
}

TEST_F(E2eTest, FirefoxFormIsServed) {
  AddStubBrowser("Stub Chrome", "example.com");
  std::string manifest =
      (Home() / ".mozilla/native-messaging-hosts/com.harrowmint.quillbend.extension.json").string();
  env_["QUILLBEND_DEBUG"] = "true";
  RunResult run = Run({manifest, build::kFirefoxAddonId}, {Frame(kRequest)});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, kReply);
  EXPECT_EQ(StubStarts().size(), 1u);
  EXPECT_NE(LogText().find("[DBG] The browser is finished talking to us.\n"), std::string::npos);
}

TEST_F(E2eTest, OtherChromiumExtensionIsNeitherServedNorRouted) {
  AddStubBrowser("Stub Chrome", "example.com");
  RunResult run =
      Run({"chrome-extension://aaaabbbbccccddddeeeeffffgggghhhh/", "https://example.com/x"},
          {Frame(kRequest)});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(StubStarts(), std::vector<std::vector<std::string>>{});
  EXPECT_NE(LogText().find("[WRN] Warning: Chrome Extension ID does not match\n"),
            std::string::npos)
      << LogText();
}

}  // namespace
}  // namespace quillbend::fakes
