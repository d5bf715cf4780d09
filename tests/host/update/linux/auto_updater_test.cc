#include "host/update/auto_updater.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "fakes/storage_fakes.h"
#include "fakes/temp_dir.h"
#include "fakes/update_fakes.h"
#include "host/package/file_digest.h"
#include "host/package/install_layout.h"
#include "host/package/pending_release.h"
#include "host/update/linux/https_test_server.h"

namespace quillbend::host::update {
namespace {

namespace fs = std::filesystem;
using application::LogLevel;
using fakes::ClosedPort;
using fakes::HttpsTestServer;
using fakes::TestCertificates;
using quillbend::fakes::LogEntry;
using quillbend::fakes::ReadFile;
using quillbend::fakes::RecordingLogger;
using quillbend::fakes::TempDir;
using quillbend::fakes::WriteFile;

constexpr char kFeedPath[] = "/releases/linux-x64/feed.json";
constexpr char kCheckFailed[] = "Problem checking for or applying updates: {exception}";
constexpr char kApplyFailed[] = "Problem checking or applying updates: {exception}";

struct Release {
  Release(std::string t, std::string v, std::string b, std::string a = "", std::string w = "")
      : type(std::move(t)),
        version(std::move(v)),
        body(std::move(b)),
        advertised(std::move(a)),
        window(std::move(w)) {}
  std::string type;
  std::string version;
  std::string body;        // what the server sends for the program
  std::string advertised;  // what the feed's size and digest describe; empty: the body
  std::string window;      // the window program's file; empty: the release has none
};

std::string Digest(const std::string& content) {
  TempDir temp;
  WriteFile(temp.path() / "f", content);
  return package::Sha256OfFile(temp.path() / "f");
}

std::string AssetName(const Release& r) { return "quillbend-" + r.version + "-" + r.type; }

// Given a copy of the program in app/ with its own version, a data folder and a local HTTPS
// server whose releases the test chooses, we should see what the watch announces, downloads
// and logs.
class AutoUpdaterTest : public ::testing::Test {
 protected:
  AutoUpdaterTest() {
    WriteFile(Executable(), "program");
    logger_ = std::make_shared<RecordingLogger>();
  }

  fs::path Executable() const { return temp_.path() / "app" / "quillbend"; }
  fs::path DataDir() const { return temp_.path() / "data"; }
  void Install() { WriteFile(package::InstallLocator(Executable()).Marker(), "installed\n"); }

  void Publish(const std::vector<Release>& releases, HttpsTestServer& server) {
    nlohmann::json assets = nlohmann::json::array();
    for (const Release& r : releases) {
      const std::string& described = r.advertised.empty() ? r.body : r.advertised;
      nlohmann::json files = {{"program",
                               {{"fileName", AssetName(r)},
                                {"size", described.size()},
                                {"sha256", Digest(described)}}}};
      server.Serve("/releases/linux-x64/" + AssetName(r), r.body);
      if (!r.window.empty()) {
        std::string name = "quillbend-window-" + r.version + "-" + r.type;
        files["window"] = {
            {"fileName", name}, {"size", r.window.size()}, {"sha256", Digest(r.window)}};
        server.Serve("/releases/linux-x64/" + name, r.window);
      }
      assets.push_back({{"type", r.type}, {"version", r.version}, {"files", files}});
    }
    server.Serve(kFeedPath, nlohmann::json{{"assets", assets}}.dump());
  }
  void Publish(const std::vector<Release>& releases) { Publish(releases, server_); }

  UpdateOptions Options(const std::string& version, const std::string& base_url = "") {
    UpdateOptions options;
    options.BaseUrl = base_url.empty() ? server_.BaseUrl() : base_url;
    options.RuntimeId = "linux-x64";
    options.CaFile = TestCertificates::Get().CaFile.string();
    options.DataDir = DataDir();
    options.Executable = Executable();
    options.CurrentVersion = version;
    return options;
  }

  AutoUpdater Updater(const std::string& version, const std::string& base_url = "",
                      WatchTiming timing = {}) {
    return AutoUpdater(events_, notifier_, logger_, Options(version, base_url), timing);
  }

  int AssetRequests() const {
    int count = 0;
    for (const std::string& path : server_.Requests()) count += path != kFeedPath;
    return count;
  }
  bool Waiting() const { return fs::exists(package::PendingRecordPath(DataDir())); }
  std::vector<std::pair<std::string, std::string>> Notices() const { return notifier_.Notices(); }

  TempDir temp_;
  HttpsTestServer server_;
  fakes::RecordingEventBus events_;
  fakes::RecordingNotifier notifier_;
  std::shared_ptr<RecordingLogger> logger_;
};

TEST_F(AutoUpdaterTest, PortableCopyAnnouncesNewerReleaseWithoutDownloading) {
  Publish({{"full", "1.2.3", "old"}, {"full", "1.3.0", "new"}});
  Updater("1.2.3").CheckForUpdates();

  EXPECT_EQ(events_.AvailableVersions(), std::vector<std::string>{"1.3.0"});
  EXPECT_EQ(Notices(), (std::vector<std::pair<std::string, std::string>>{
                           {"An update to version 1.3.0 is available.", ""}}));
  EXPECT_EQ(server_.Requests(), std::vector<std::string>{kFeedPath});
  EXPECT_FALSE(fs::exists(package::UpdatesFolder(DataDir())));
  EXPECT_TRUE(logger_->At(LogLevel::Error).empty());
  ASSERT_FALSE(logger_->Entries().empty());
  EXPECT_EQ(logger_->Entries()[0].message_template, "Checking for updates...");
}

TEST_F(AutoUpdaterTest, InstalledCopyDownloadsVerifiesAndAsksForRelaunch) {
  Install();
  Publish({{"full", "1.2.3", "old"}, {"full", "1.3.0", "new program"}});
  Updater("1.2.3").CheckForUpdates();

  EXPECT_TRUE(events_.AvailableVersions().empty());
  EXPECT_EQ(Notices(), (std::vector<std::pair<std::string, std::string>>{
                           {"Please relaunch to update to version 1.3.0.", ""}}));
  EXPECT_TRUE(logger_->At(LogLevel::Error).empty());
  auto pending = package::ReadPendingRelease(DataDir());
  ASSERT_TRUE(pending);
  EXPECT_EQ(pending->Version.ToString(), "1.3.0");
  EXPECT_EQ(ReadFile(package::DownloadPath(DataDir(), pending->Program())), "new program");
  EXPECT_EQ(ReadFile(Executable()), "program");  // applied only at the next start

  std::vector<std::string> templates;
  for (const LogEntry& e : logger_->Entries()) templates.push_back(e.message_template);
  EXPECT_EQ(templates,
            (std::vector<std::string>{"Checking for updates...", "Found updates, applying..."}));
}

// Given an installed copy with its window program, a release must replace both programs.
TEST_F(AutoUpdaterTest, CopyWithWindowProgramDownloadsBothOrNothing) {
  Install();
  WriteFile(Executable().parent_path() / "quillbend-window", "window");
  Publish({{"full", "1.3.0", "new program"}});
  Updater("1.2.3").CheckForUpdates();
  auto errors = logger_->At(LogLevel::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].message_template, kApplyFailed);
  EXPECT_EQ(errors[0].args,
            std::vector<std::string>{"Release 1.3.0 has no window program to replace this copy's"});
  EXPECT_FALSE(Waiting());

  Publish({{"full", "1.3.0", "new program", "", "new window"}});
  Updater("1.2.3").CheckForUpdates();
  auto pending = package::ReadPendingRelease(DataDir());
  ASSERT_TRUE(pending);
  EXPECT_EQ(ReadFile(package::DownloadPath(DataDir(), pending->Program())), "new program");
  EXPECT_EQ(ReadFile(package::DownloadPath(DataDir(), pending->Files.at("window"))), "new window");
}

TEST_F(AutoUpdaterTest, InstalledCopyDoesNotFetchAVerifiedDownloadAgain) {
  Install();
  Publish({{"full", "1.3.0", "new program"}});
  AutoUpdater updater = Updater("1.2.3");
  updater.CheckForUpdates();
  updater.CheckForUpdates();
  EXPECT_EQ(AssetRequests(), 1);
  EXPECT_EQ(Notices().size(), 2u);
  EXPECT_TRUE(Waiting());
}

TEST_F(AutoUpdaterTest, InstalledCopyWithDeltaOnlyFeedStillRunsPackageCheck) {
  Install();
  Publish({{"delta", "1.3.0", "patch"}});
  Updater("1.2.3").CheckForUpdates();
  // Once for the availability question, once for the package check; nothing downloaded.
  EXPECT_EQ(server_.Requests(), (std::vector<std::string>{kFeedPath, kFeedPath}));
  EXPECT_TRUE(Notices().empty());
  EXPECT_TRUE(events_.AvailableVersions().empty());
  EXPECT_FALSE(Waiting());
  EXPECT_TRUE(logger_->At(LogLevel::Error).empty());
}

struct AvailabilityCase {
  const char* name;
  std::string own;
  std::vector<std::string> full_releases;
  std::string announced;  // empty: nothing announced
};

TEST_F(AutoUpdaterTest, AnnouncesOnlyReleasesNewerThanOwnVersion) {
  const AvailabilityCase cases[] = {
      {"delta only", "1.2.3", {}, ""},
      {"same", "1.2.3", {"1.2.3"}, ""},
      {"two-part own version is x.y.0", "1.2", {"1.1.0", "1.2.0"}, ""},
      {"two-part own version, newer patch", "1.2", {"1.1.0", "1.2.1"}, "1.2.1"},
      {"pre-release is older than its release", "1.3.0", {"1.3.0-beta"}, ""},
      {"release is newer than own pre-release", "1.3.0-beta", {"1.3.0"}, "1.3.0"},
      {"later pre-release", "1.3.0-beta.2", {"1.3.0-beta.10"}, "1.3.0-beta.10"},
      {"numeric minor", "1.9.0", {"1.10.0"}, "1.10.0"},
      {"numeric minor, older", "1.10.0", {"1.9.0"}, ""},
      {"highest wins", "1.0.0", {"1.10.0", "2.0.0", "1.9.9"}, "2.0.0"},
  };
  for (const AvailabilityCase& c : cases) {
    SCOPED_TRACE(c.name);
    fakes::RecordingEventBus events;
    fakes::RecordingNotifier notifier;
    auto logger = std::make_shared<RecordingLogger>();
    std::vector<Release> releases = {{"delta", "9.0.0", "d"}};
    for (const std::string& v : c.full_releases) releases.push_back({"full", v, "f" + v});
    Publish(releases);
    AutoUpdater(events, notifier, logger, Options(c.own)).CheckForUpdates();

    EXPECT_TRUE(logger->At(LogLevel::Error).empty());
    if (c.announced.empty()) {
      EXPECT_TRUE(events.AvailableVersions().empty());
      EXPECT_TRUE(notifier.Notices().empty());
    } else {
      EXPECT_EQ(events.AvailableVersions(), std::vector<std::string>{c.announced});
      ASSERT_EQ(notifier.Notices().size(), 1u);
      EXPECT_EQ(notifier.Notices()[0].first,
                "An update to version " + c.announced + " is available.");
    }
  }
  // A portable copy reads the feed once per check and never runs the package check.
  EXPECT_EQ(server_.Requests().size(), std::size(cases));
  EXPECT_EQ(AssetRequests(), 0);
}

TEST_F(AutoUpdaterTest, InstalledCopyOfTwoPartVersionIgnoresOlderRelease) {
  Install();
  Publish({{"full", "1.1.0", "older program"}});
  Updater("1.2").CheckForUpdates();
  EXPECT_TRUE(Notices().empty());
  EXPECT_FALSE(Waiting());
  EXPECT_EQ(AssetRequests(), 0);
}

struct CheckFailureCase {
  const char* name;
  std::string base_url;
  std::string own;
  std::string cause;  // a part of the logged error text
};

TEST_F(AutoUpdaterTest, CheckFailuresAreLoggedAndEndTheCheck) {
  HttpsTestServer untrusted(/*trusted=*/false);
  const ClosedPort closed;
  const CheckFailureCase cases[] = {
      {"unreachable server", closed.BaseUrl(), "1.2.3", "127.0.0.1"},
      {"untrusted certificate", untrusted.BaseUrl(), "1.2.3", "certificate"},
      {"no feed", server_.BaseUrl() + "/x", "1.2.3", "HTTP status 404"},
      {"unknown own version", server_.BaseUrl(), "Unknown Version",
       "'Unknown Version' is not a semantic version"},
  };
  Publish({{"full", "1.3.0", "new"}}, untrusted);
  Publish({{"full", "1.3.0", "new"}});
  for (bool installed : {false, true}) {
    if (installed) Install();
    for (const CheckFailureCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (installed ? ", installed" : ", portable"));
      auto logger = std::make_shared<RecordingLogger>();
      fakes::RecordingNotifier notifier;
      AutoUpdater(events_, notifier, logger, Options(c.own, c.base_url)).CheckForUpdates();
      auto errors = logger->At(LogLevel::Error);
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0].message_template, kCheckFailed);
      ASSERT_EQ(errors[0].args.size(), 1u);
      EXPECT_NE(errors[0].args[0].find(c.cause), std::string::npos) << errors[0].args[0];
      EXPECT_TRUE(notifier.Notices().empty());
    }
  }
  EXPECT_TRUE(events_.AvailableVersions().empty());
  EXPECT_FALSE(Waiting());
}

TEST_F(AutoUpdaterTest, DownloadThatDoesNotMatchFeedIsDeletedAndLogged) {
  const std::pair<const char*, Release> cases[] = {
      {"same size, other bytes", {"full", "1.3.0", "evil program", "real program"}},
      {"longer", {"full", "1.3.0", "real program and more", "real program"}},
      {"shorter", {"full", "1.3.0", "real", "real program"}},
  };
  Install();
  for (const auto& [name, release] : cases) {
    SCOPED_TRACE(name);
    auto logger = std::make_shared<RecordingLogger>();
    fakes::RecordingNotifier notifier;
    Publish({release});
    AutoUpdater(events_, notifier, logger, Options("1.2.3")).CheckForUpdates();

    auto errors = logger->At(LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message_template, kApplyFailed);
    ASSERT_EQ(errors[0].args.size(), 1u);
    EXPECT_FALSE(errors[0].args[0].empty());
    EXPECT_TRUE(notifier.Notices().empty());
    EXPECT_FALSE(Waiting());
    // Neither the download nor a part of it is left.
    EXPECT_TRUE(fs::is_empty(package::UpdatesFolder(DataDir())));
  }
}

TEST_F(AutoUpdaterTest, StoppedDownloadIsLoggedAndLeavesNothing) {
  Install();
  Publish({{"full", "1.3.0", std::string(1 << 20, 'x')}});
  AutoUpdater updater = Updater("1.2.3");
  std::optional<UpdateInfo> info = updater.Manager().CheckForUpdatesAsync();
  ASSERT_TRUE(info);
  std::stop_source stop;
  stop.request_stop();
  updater.HandleUpdateChanged(info, stop.get_token());

  auto errors = logger_->At(LogLevel::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].message_template, kApplyFailed);
  EXPECT_TRUE(Notices().empty());
  EXPECT_FALSE(Waiting());
  EXPECT_TRUE(fs::is_empty(package::UpdatesFolder(DataDir())));
}

TEST_F(AutoUpdaterTest, HandleUpdateChangedWithoutUpdateDoesNothing) {
  Install();
  Updater("1.2.3").HandleUpdateChanged(std::nullopt, {});
  EXPECT_TRUE(logger_->Entries().empty());
  EXPECT_TRUE(server_.Requests().empty());
}

// Records the order of feed requests, notices and waits, and holds each wait until released.
class WatchScript {
 public:
  void Add(const std::string& step) {
    std::lock_guard lock(mutex_);
    steps_.push_back(step);
    changed_.notify_all();
  }
  WaitFunction Waiter() {
    return [this](std::chrono::milliseconds period, std::stop_token stop) {
      Add("wait " + std::to_string(period.count()) + "ms");
      std::unique_lock lock(mutex_);
      changed_.wait(lock, stop, [&] { return released_ > 0; });
      if (released_ > 0) --released_;
    };
  }
  void Release() {
    std::lock_guard lock(mutex_);
    ++released_;
    changed_.notify_all();
  }
  // The steps once `count` waits have begun.
  std::vector<std::string> StepsAtWait(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] {
      return std::count_if(steps_.begin(), steps_.end(),
                           [](const std::string& s) { return s.rfind("wait", 0) == 0; }) >= count;
    });
    return steps_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::vector<std::string> steps_;
  int released_ = 0;
};

TEST_F(AutoUpdaterTest, WatchChecksAtOnceThenOnePeriodAfterEachCheckEnds) {
  EXPECT_EQ(kUpdateCheckPeriod, std::chrono::minutes(30));
  WatchScript script;
  server_.OnRequest([&](const std::string&) { script.Add("feed"); });
  notifier_.OnNotice([&](const std::string&) { script.Add("notice"); });
  Publish({{"full", "1.3.0", "new"}});
  AutoUpdater updater = Updater("1.2.3", "", WatchTiming{kUpdateCheckPeriod, script.Waiter()});

  std::stop_source stop;
  std::shared_future<void> ended = updater.WatchForUpdates(stop.get_token());
  EXPECT_EQ(script.StepsAtWait(1), (std::vector<std::string>{"feed", "notice", "wait 1800000ms"}));
  script.Release();
  EXPECT_EQ(script.StepsAtWait(2), (std::vector<std::string>{"feed", "notice", "wait 1800000ms",
                                                             "feed", "notice", "wait 1800000ms"}));
  stop.request_stop();
  ended.wait();
  EXPECT_EQ(server_.Requests().size(), 2u);
}

TEST_F(AutoUpdaterTest, WatchGoesOnAfterFailedChecks) {
  HttpsTestServer untrusted(/*trusted=*/false);
  Publish({{"full", "1.3.0", "new"}}, untrusted);
  const ClosedPort closed;
  for (const std::string& base : {closed.BaseUrl(), untrusted.BaseUrl()}) {
    SCOPED_TRACE(base);
    WatchScript steps;
    auto logger = std::make_shared<RecordingLogger>();
    logger->OnWrite([&](const LogEntry& e) {
      if (e.level == LogLevel::Error) steps.Add("error");
    });
    AutoUpdater updater(events_, notifier_, logger, Options("1.2.3", base),
                        WatchTiming{std::chrono::milliseconds(5), steps.Waiter()});
    std::stop_source stop;
    std::shared_future<void> ended = updater.WatchForUpdates(stop.get_token());
    steps.StepsAtWait(1);
    steps.Release();
    EXPECT_EQ(steps.StepsAtWait(2),
              (std::vector<std::string>{"error", "wait 5ms", "error", "wait 5ms"}));
    stop.request_stop();
    ended.wait();
  }
}

TEST_F(AutoUpdaterTest, WatchAsleepOnSystemClockEndsWhenStopped) {
  Publish({{"full", "1.3.0", "new"}});
  std::promise<void> checked;
  notifier_.OnNotice([&](const std::string&) { checked.set_value(); });
  AutoUpdater updater = Updater("1.2.3");
  std::stop_source stop;
  std::shared_future<void> ended = updater.WatchForUpdates(stop.get_token());
  checked.get_future().wait();
  stop.request_stop();
  ended.wait();  // a 30-minute sleep that did not wake would hang here
  EXPECT_EQ(server_.Requests().size(), 1u);
}

TEST_F(AutoUpdaterTest, WatchStartsOnlyWhenAutomaticUpdatesAreOn) {
  Publish({{"full", "1.3.0", "new"}});
  WatchScript script;
  AutoUpdater updater = Updater("1.2.3", "", WatchTiming{kUpdateCheckPeriod, script.Waiter()});
  EXPECT_FALSE(StartUpdateWatch(updater, [] { return false; }));
  EXPECT_TRUE(server_.Requests().empty());

  std::stop_source stop;
  auto watch = StartUpdateWatch(
      updater, [] { return true; }, stop.get_token());
  ASSERT_TRUE(watch);
  script.StepsAtWait(1);
  EXPECT_EQ(server_.Requests().size(), 1u);
  stop.request_stop();
  watch->wait();
}

}  // namespace
}  // namespace quillbend::host::update
