// `quillbend <url>...` as the desktop starts it for a clicked link.
#include <gtest/gtest.h>

#include "e2e/linux/e2e_fixture.h"
#include "host/linux/notification_listener.h"
#include "host/linux/session_daemons.h"

namespace quillbend::fakes {
namespace {

using Launch = std::vector<std::string>;
using Launches = std::vector<Launch>;

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class UrlModeTest : public E2eTest {};

TEST_F(UrlModeTest, RoutesTheLinkToTheRulesProfileAndNotifies) {
  if (!OnPath("dbus-daemon")) GTEST_SKIP() << "dbus-daemon is not installed";
  SpawnedDaemon bus({"dbus-daemon", "--session", "--nofork", "--print-address=3",
                     "--address=unix:path=" + (root_.path() / "bus").string()});
  ASSERT_TRUE(bus.Started());
  NotificationListener listener(bus.Line(), {"body"});
  ASSERT_TRUE(listener.Ok());
  env_["DBUS_SESSION_BUS_ADDRESS"] = bus.Line();
  AddStubBrowser("Stub Chrome", "example.com");

  RunResult run = Run({"https://example.com/a?q={x}"});

  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(StubStarts(),
            (Launches{{"--profile-directory=Profile 1", "https://example.com/a?q={x}"}}));
  auto notices = listener.Notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].summary, " Opening Stub Chrome");
  EXPECT_EQ(notices[0].body, "URL: https://example.com/a?q={x}\rApp: ");
  std::string log = LogText();
  EXPECT_TRUE(Has(log, "[INF] LaunchAsync(https://example.com/a?q={x})\n")) << log;
  EXPECT_TRUE(
      Has(log, "[INF] Opening Stub Chrome with URL: https://example.com/a?q={x} from app ''\n"))
      << log;
}

TEST_F(UrlModeTest, SwitchesAreNotLinksAndLinksGoInOrder) {
  AddStubBrowser("Stub Chrome", "example.com");
  RunResult run =
      Run({"-x", "https://example.com/1", "--flag=https://example.com/0", "https://example.com/2"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(StubStarts(), (Launches{{"--profile-directory=Profile 1", "https://example.com/1"},
                                    {"--profile-directory=Profile 1", "https://example.com/2"}}));
}

TEST_F(UrlModeTest, FailedLaunchStopsTheRest) {
  AddStubBrowser("Stub Chrome", "example.com");
  RunResult run = Run({"https://example.com/fail", "https://example.com/2"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(StubStarts(),
            (Launches{{"--profile-directory=Profile 1", "https://example.com/fail"}}));
  EXPECT_TRUE(Has(LogText(), "[ERR] Could not open Stub Chrome. Ensure its command '" +
                                 Stub().string() + "' exists and is executable. \n"))
      << LogText();
}

TEST_F(UrlModeTest, UnmatchedLinkIsSkippedWithItsWarning) {
  AddStubBrowser("Stub Chrome", "example.com");
  RunResult run = Run({"https://other.example.org/", "https://example.com/3"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(StubStarts(), (Launches{{"--profile-directory=Profile 1", "https://example.com/3"}}));
  EXPECT_TRUE(Has(LogText(), "[WRN] No match for URL: https://other.example.org/\n")) << LogText();
}

TEST_F(UrlModeTest, OnlySwitchesDoNothing) {
  AddStubBrowser("Stub Chrome", "example.com");
  RunResult run = Run({"-x", "--UI"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(StubStarts(), Launches{});
}

TEST_F(UrlModeTest, BrokenRuleIsSkippedAndTheLinkStillRouted) {
  auto browser = AddStubBrowser("Stub Chrome", "example.com");
  auto broken = std::make_shared<domain::Rule>(0, 20, "(", domain::PatternType::Regex(),
                                               domain::RuleType::Url, browser->Id(), std::nullopt);
  ASSERT_TRUE(Repo()->Add(broken));
  RunResult run = Run({"https://example.com/4"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(StubStarts(), (Launches{{"--profile-directory=Profile 1", "https://example.com/4"}}));
}

TEST_F(UrlModeTest, DebugSwitchWritesDebugEntries) {
  AddStubBrowser("Stub Chrome", "example.com");
  env_["QUILLBEND_DEBUG"] = "true";
  RunResult run = Run({"https://example.com/5"});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(Has(LogText(), "[DBG] QuillbendApp.InitAsync(https://example.com/5)\n")) << LogText();
  EXPECT_TRUE(Has(run.err, " DBG] QuillbendApp.InitAsync(https://example.com/5)\n")) << run.err;
  EXPECT_EQ(run.out, "");
}

TEST_F(UrlModeTest, WithoutTheSwitchNoDebugEntries) {
  AddStubBrowser("Stub Chrome", "example.com");
  RunResult run = Run({"https://example.com/6"});
  EXPECT_EQ(run.status, 0);
  EXPECT_FALSE(Has(LogText(), "[DBG]")) << LogText();
}

}  // namespace
}  // namespace quillbend::fakes
