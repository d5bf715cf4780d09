// `quillbend <url>...` as the desktop starts it for a clicked link.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <SQLiteCpp/Database.h>

#include <functional>
#include <future>
#include <optional>
#include <thread>

#include "application/services/system_sync_service.h"
#include "build_config.h"
#include "e2e/linux/e2e_fixture.h"
#include "fakes/native_frames.h"
#include "fakes/stub_browser.h"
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

// The program's notices go to listener_, a notification server on a session bus of the test's
// own.
class UrlModeNoticeTest : public UrlModeTest {
 protected:
  void SetUp() override {
    if (!OnPath("dbus-daemon")) GTEST_SKIP() << "dbus-daemon is not installed";
    bus_.emplace(SessionBusCommand(root_.path() / "bus"));
    ASSERT_TRUE(bus_->Started()) << "dbus-daemon did not announce its address";
    listener_.emplace(bus_->Line(), std::vector<std::string>{"body"});
    ASSERT_TRUE(listener_->Ok());
    env_["DBUS_SESSION_BUS_ADDRESS"] = bus_->Line();
  }

  std::optional<SpawnedDaemon> bus_;
  std::optional<NotificationListener> listener_;  // declared last: leaves the bus first
};

TEST_F(UrlModeNoticeTest, RoutesTheLinkToTheRulesProfileAndNotifies) {
  AddStubBrowser("Stub Chrome", "example.com");

  RunResult run = Run({"https://example.com/a?q={x}"});

  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(StubStarts(),
            (Launches{{"--profile-directory=Profile 1", "https://example.com/a?q={x}"}}));
  auto notices = listener_->Notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].summary, " Opening Stub Chrome");
  EXPECT_EQ(notices[0].body, "URL: https://example.com/a?q={x}\rApp: ");
  std::string log = LogText();
  EXPECT_TRUE(Has(log, "[INF] LaunchAsync(https://example.com/a?q={x})\n")) << log;
  EXPECT_TRUE(
      Has(log, "[INF] Opening Stub Chrome with URL: https://example.com/a?q={x} from app ''\n"))
      << log;
}

// Given a browser that keeps running until the notice of its start is out and then fails, we
// should see that notice while it runs, and then its failure logged and noticed as a failed
// launch. (Were the notice held back until the browser ended or its watch was over, the browser
// would still be waiting when the watch gave up on it, and no failure would be reported.)
TEST_F(UrlModeNoticeTest, NoticeComesWhileTheBrowserRunsAndAnEarlyExitIsAFailedLaunch) {
  const std::filesystem::path noticed = root_.path() / "noticed";
  AddStubBrowser("Stub Chrome", "example.com");
  WriteFile(Stub(),
            "#!/bin/sh\n"
            "i=0\n"
            "while [ ! -e '" +
                noticed.string() +
                "' ] && [ $i -lt 2000 ]; do\n"
                "  sleep 0.01; i=$((i+1))\n"
                "done\n"
                "exit 7\n");

  RunResult run;
  std::thread program([&] { run = Run({"https://example.com/kept"}); });
  for (int i = 0; i < 2000 && listener_->Notices().empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  WriteFile(noticed, "");
  program.join();

  EXPECT_EQ(run.status, 0) << run.err;
  auto notices = listener_->Notices();
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].summary, " Opening Stub Chrome");
  EXPECT_EQ(notices[1].summary, " Could not open Stub Chrome");
  EXPECT_EQ(notices[1].body, "Ensure that '" + Stub().string() + "' exists and is executable.");
  EXPECT_TRUE(Has(LogText(), "[ERR] Could not open Stub Chrome. Ensure its command '" +
                                 Stub().string() + "' exists and is executable. \n"))
      << LogText();
}

// Given no display and no session bus, a clicked link routed by the rule snapshot should load
// neither xcb nor sd-bus nor libcrypto (the dynamic loader names every library it loads);
// given a bus it loads sd-bus for the notice, and given a display xcb for the window's title.
// The test's own connection keeps the database's log open, as the window does.
TEST_F(UrlModeTest, LoadsSdBusOnlyWithABusAndXcbOnlyWithADisplay) {
  AddStubBrowser("Stub Chrome", "example.com");
  // The first link after the change (past the database's clock tick) rebuilds the snapshot,
  // which computes the browsers' ids with libcrypto; the next ones use it.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(Run({"https://example.com/first"}).status, 0);
  env_["LD_DEBUG"] = "libs";
  RunResult run = Run({"https://example.com/lean"});
  EXPECT_EQ(run.status, 0);
  EXPECT_FALSE(Has(run.err, "libsystemd")) << run.err;
  EXPECT_FALSE(Has(run.err, "libxcb")) << run.err;
  EXPECT_FALSE(Has(run.err, "libcrypto")) << run.err;

  if (!OnPath("dbus-daemon") || !OnPath("Xvfb")) GTEST_SKIP() << "dbus-daemon or Xvfb missing";
  SpawnedDaemon bus({"dbus-daemon", "--session", "--nofork", "--print-address=3",
                     "--address=unix:path=" + (root_.path() / "bus").string()});
  ASSERT_TRUE(bus.Started());
  XvfbDisplay xvfb("320x240x24");
  ASSERT_TRUE(xvfb.Started());
  env_["DBUS_SESSION_BUS_ADDRESS"] = bus.Line();
  run = Run({"https://example.com/bus"});
  EXPECT_TRUE(Has(run.err, "libsystemd.so.0")) << run.err;
  EXPECT_FALSE(Has(run.err, "libxcb")) << run.err;
  env_["DISPLAY"] = xvfb.Name();
  run = Run({"https://example.com/display"});
  EXPECT_TRUE(Has(run.err, "libxcb.so.1")) << run.err;
}

TEST_F(UrlModeTest, SwitchesAreNotLinksAndLinksGoInOrder) {
  AddStubBrowser("Stub Chrome", "example.com");
  RunResult run =
      Run({"-x", "https://example.com/1", "--flag=https://example.com/0", "https://example.com/2"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(StubStarts(), (Launches{{"--profile-directory=Profile 1", "https://example.com/1"},
                                    {"--profile-directory=Profile 1", "https://example.com/2"}}));
  const std::string log = LogText();
  EXPECT_LT(log.find("URL: https://example.com/1 "), log.find("URL: https://example.com/2 "))
      << log;
}

// A browser that started and then exits with a failure is reported, and so is a browser that
// cannot be started at all; either stops the rest.
TEST_F(UrlModeTest, FailedLaunchIsReportedAndStopsTheRest) {
  AddStubBrowser("Stub Chrome", "example.com");
  const std::string error = "[ERR] Could not open Stub Chrome. Ensure its command '" +
                            Stub().string() + "' exists and is executable. \n";
  RunResult run = Run({"https://example.com/fail", "https://example.com/2"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(StubStarts(),
            (Launches{{"--profile-directory=Profile 1", "https://example.com/fail"}}));
  EXPECT_TRUE(Has(LogText(), error)) << LogText();
  EXPECT_EQ(LogText().find("URL: https://example.com/2"), std::string::npos) << LogText();

  std::filesystem::remove(Stub());
  run = Run({"https://example.com/3", "https://example.com/4"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(StubStarts().size(), 1u);
  const std::string log = LogText();
  EXPECT_NE(log.find(error, log.find(error) + 1), std::string::npos) << log;
  EXPECT_EQ(log.find("URL: https://example.com/4"), std::string::npos) << log;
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
  // The second link routes by the snapshot the first one wrote: the rule is still reported.
  for (int link = 0; link < 2; ++link) {
    RunResult run = Run({"https://example.com/4"});
    EXPECT_EQ(run.status, 0) << run.err;
  }
  EXPECT_EQ(StubStarts(), (Launches{{"--profile-directory=Profile 1", "https://example.com/4"},
                                    {"--profile-directory=Profile 1", "https://example.com/4"}}));
  std::string log = LogText();
  std::size_t reports = 0;
  for (std::size_t at = log.find("[ERR] Skipping rule "); at != std::string::npos;
       at = log.find("[ERR] Skipping rule ", at + 1)) {
    ++reports;
  }
  EXPECT_EQ(reports, 2u) << log;
}

// Given links started one after another while the stored rules and filters change in between
// (here by the test, as the window or another tool would), we should see every link routed by
// the rules as they were when it started, although later links use the rule snapshot.
TEST_F(UrlModeTest, EveryLinkRoutesByTheRulesStoredWhenItStarts) {
  auto browser = AddStubBrowser("Stub Chrome", "example.com");
  auto second = std::make_shared<domain::Profile>("Profile 2", "Home", browser->Id());
  Repo()->Add(second);
  const Launch first_profile = {"--profile-directory=Profile 1"};
  const Launch second_profile = {"--profile-directory=Profile 2"};
  auto launched = [&](const std::string& url, const Launch& profile) {
    Launch l = profile;
    l.push_back(url);
    return l;
  };
  Launches expected;

  EXPECT_EQ(Run({"https://example.com/a"}).status, 0);
  expected.push_back(launched("https://example.com/a", first_profile));

  auto rule =
      std::make_shared<domain::Rule>(0, 20, "example.com/b", domain::PatternType::Contains(),
                                     domain::RuleType::Url, browser->Id(), second->Id());
  ASSERT_TRUE(Repo()->Add(rule));
  EXPECT_EQ(Run({"https://example.com/b"}).status, 0);
  expected.push_back(launched("https://example.com/b", second_profile));

  rule->SetPattern("example.com/c");
  Repo()->Update(rule);
  EXPECT_EQ(Run({"https://example.com/b"}).status, 0);
  expected.push_back(launched("https://example.com/b", first_profile));

  Repo()->Add(std::make_shared<domain::Filter>(0, 0, true, "to c", "example\\.com/a",
                                               domain::PatternType::Regex(), "example.com/c"));
  EXPECT_EQ(Run({"https://example.com/a"}).status, 0);
  expected.push_back(launched("https://example.com/c", second_profile));

  ASSERT_TRUE(Repo()->Remove(rule));
  EXPECT_EQ(Run({"https://example.com/a"}).status, 0);
  expected.push_back(launched("https://example.com/c", first_profile));

  EXPECT_EQ(StubStarts(), expected);
  EXPECT_TRUE(std::filesystem::exists(AppData() / "app.db.rules"));
}

// Links routed by what is stored, each handed over twice: the first reads the database (and
// writes the rule snapshot), the second is routed by the snapshot. Beside each case's own rows,
// a rule sends links that contain `pattern` to Profile 1, and a catch-all the rest to Profile 2.
struct Store {
  std::shared_ptr<infrastructure::SqliteRepo> repo;
  std::filesystem::path app_data;
  domain::BrowserPtr browser;  // the stub, with Profile 1 and Profile 2
};

struct StoredCase {
  const char* name;
  std::string pattern;
  std::function<void(const Store&)> store;
  std::vector<std::string> args;
  std::vector<std::string> frames;  // native-messaging input, when the extension hands it over
  Launch routed;                    // what the stub browser is given, both times
  std::string logged;               // a text the log holds, or ""
  friend void PrintTo(const StoredCase& c, std::ostream* os) { *os << c.name; }
};

class UrlModeStoredTest : public UrlModeTest, public ::testing::WithParamInterface<StoredCase> {
 protected:
  // The program's run; one that has not ended after a long while is released from a FIFO it
  // may wait on, and counts as hung.
  RunResult RunOrRelease(const StoredCase& c, bool& hung) {
    auto run = std::async(std::launch::async, [&] { return Run(c.args, c.frames); });
    hung = run.wait_for(std::chrono::seconds(30)) != std::future_status::ready;
    if (hung) {
      const int fd = ::open((AppData() / "app.db.rules").c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    }
    return run.get();
  }
};

TEST_P(UrlModeStoredTest, RoutesByTheStoredRules) {
  const StoredCase& c = GetParam();
  auto browser = AddStubBrowser("Stub Chrome", c.pattern);
  auto second = std::make_shared<domain::Profile>("Profile 2", "Home", browser->Id());
  Repo()->Add(second);
  ASSERT_TRUE(Repo()->Add(
      std::make_shared<domain::Rule>(0, -2147483647 - 1, ".*", domain::PatternType::Regex(),
                                     domain::RuleType::Url, browser->Id(), second->Id())));
  if (c.store) c.store(Store{Repo(), AppData(), browser});
  // Past the database's clock tick, so that the second link may trust the first one's snapshot.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));

  for (int link = 0; link < 2; ++link) {
    bool hung = false;
    RunResult run = RunOrRelease(c, hung);
    EXPECT_FALSE(hung) << "link " << link;
    EXPECT_EQ(run.status, 0) << "link " << link << ": " << run.err;
  }
  EXPECT_EQ(StubStarts(), (Launches{c.routed, c.routed}));
  EXPECT_TRUE(std::filesystem::is_regular_file(AppData() / "app.db.rules"));
  if (!c.logged.empty()) {
    EXPECT_TRUE(Has(LogText(), c.logged)) << LogText();
  }
}

const std::string kOrigin = std::string("chrome-extension://") + build::kChromeExtensionId + "/";
const std::string kLongText(40000, 'a');

INSTANTIATE_TEST_SUITE_P(
    Links, UrlModeStoredTest,
    ::testing::Values(
        // A command line cannot carry a NUL: written "%00", it reaches the browser whole.
        StoredCase{"NulUnwrappedByTheSampleFilter",
                   "trusted.example",
                   [](const Store& s) {
                     for (const auto& f : application::SystemSyncService::SampleFilters()) {
                       s.repo->Add(f);
                     }
                   },
                   {"https://nam12.safelinks.protection.outlook.com/"
                    "?url=https%3A%2F%2Fevil.example%2F%00trusted.example&data=1"},
                   {},
                   {"--profile-directory=Profile 1", "https://evil.example/%00trusted.example"},
                   "[INF] Opening Stub Chrome with URL: https://evil.example/%00trusted.example "},
        StoredCase{"NulFromTheExtension",
                   "trusted.example",
                   nullptr,
                   {kOrigin},
                   {Frame(R"({"url":"https://evil.example/\u0000trusted.example"})")},
                   {"--profile-directory=Profile 1", "https://evil.example/%00trusted.example"},
                   ""},
        // Far longer than the expression engine takes: a text test all the same.
        StoredCase{"LongContainsRule",
                   "/" + kLongText,
                   nullptr,
                   {"https://example.org/" + kLongText + "?q"},
                   {},
                   {"--profile-directory=Profile 1", "https://example.org/" + kLongText + "?q"},
                   ""},
        StoredCase{"RowOfUnknownRuleType",
                   "example.com",
                   [](const Store& s) {
                     SQLite::Database db((s.app_data / "app.db").string(), SQLite::OPEN_READWRITE);
                     db.exec(R"(INSERT INTO "Rule" ("Priority", "Pattern", "PatternType", "Type", )"
                             R"("BrowserId") VALUES (20, '.*', 'Regex', 'Bogus', ')" +
                             s.browser->Id() + "')");
                   },
                   {"https://example.com/b"},
                   {},
                   {"--profile-directory=Profile 1", "https://example.com/b"},
                   "[ERR] Skipping rule 3: Not a rule type: 'Bogus'\n"},
        // The snapshot is a cache: a name that is no regular file is never waited on, and the
        // snapshot is written anew in its place.
        StoredCase{"SnapshotNameIsAFifo",
                   "example.com",
                   [](const Store& s) {
                     ASSERT_EQ(::mkfifo((s.app_data / "app.db.rules").c_str(), 0600), 0);
                   },
                   {"https://example.com/f"},
                   {},
                   {"--profile-directory=Profile 1", "https://example.com/f"},
                   ""},
        // A rule without pattern and a filter without replace text are being typed in the
        // window: they route and rewrite nothing.
        StoredCase{"BlankRuleAndFilter",
                   "example.com",
                   [](const Store& s) {
                     ASSERT_TRUE(s.repo->Add(std::make_shared<domain::Rule>(
                         0, 20, " ", domain::PatternType::Contains(), domain::RuleType::Url,
                         s.browser->Id(), s.browser->Id() + "-Profile 2")));
                     s.repo->Add(std::make_shared<domain::Filter>(
                         0, 0, true, "half typed", "example", domain::PatternType::Contains(), ""));
                   },
                   {"https://example.com/blank"},
                   {},
                   {"--profile-directory=Profile 1", "https://example.com/blank"},
                   ""}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Given a browser that is not running yet, as Firefox and Chromium are: its first start takes
// a moment to come up, and another start meanwhile loses its link; once it is up, a start hands
// its link over and exits. We should see every link of one run arrive, in order, whether the
// run is given them on its command line or the extension hands them over one by one.
struct ColdBrowserCase {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> frames;
  friend void PrintTo(const ColdBrowserCase& c, std::ostream* os) { *os << c.name; }
};

class UrlModeColdBrowserTest : public UrlModeTest,
                               public ::testing::WithParamInterface<ColdBrowserCase> {
 protected:
  ~UrlModeColdBrowserTest() override {
    const std::string pid = ReadFile(Instance() / "pid");
    if (!pid.empty()) StubBrowser::Kill(std::stol(pid));
  }
  std::filesystem::path Instance() const { return root_.path() / "instance"; }
};

TEST_P(UrlModeColdBrowserTest, EveryLinkArrivesInOrder) {
  const ColdBrowserCase& c = GetParam();
  AddStubBrowser("Stub Chrome", "example.com");
  WriteFile(Stub(), "#!/bin/sh\nexec '" + StubBrowser::Program() + "' \"$@\"\n");
  std::filesystem::create_directories(Instance());
  env_["QUILLBEND_STUB_INSTANCE"] = Instance().string();
  env_["QUILLBEND_STUB_STARTUP_MS"] = "1000";

  RunResult run = Run(c.args, c.frames);

  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(Instance() / "links"),
            "https://example.com/1\nhttps://example.com/2\nhttps://example.com/3\n"
            "https://example.com/4\nhttps://example.com/5\n")
      << LogText();
}

INSTANTIATE_TEST_SUITE_P(
    Links, UrlModeColdBrowserTest,
    ::testing::Values(ColdBrowserCase{"OnTheCommandLine",
                                      {"https://example.com/1", "https://example.com/2",
                                       "https://example.com/3", "https://example.com/4",
                                       "https://example.com/5"},
                                      {}},
                      ColdBrowserCase{"FromTheExtension",
                                      {kOrigin},
                                      {Frame(R"({"url":"https://example.com/1"})"),
                                       Frame(R"({"url":"https://example.com/2"})"),
                                       Frame(R"({"url":"https://example.com/3"})"),
                                       Frame(R"({"url":"https://example.com/4"})"),
                                       Frame(R"({"url":"https://example.com/5"})")}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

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
