// The command-line modes: which mode each argument list chooses, what is resolved and run, and
// how an error ends the program.
#include "host/quillbend_app.h"

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <ostream>
#include <typeindex>

#include "application/contracts/i_native_message_service.h"
#include "application/services/config/settings.h"
#include "application/services/empty_event_service.h"
#include "build_config.h"
#include "fakes/fakes.h"
#include "fakes/host_fakes.h"
#include "host/program.h"
#include "host/typed_logger.h"

namespace quillbend::host {
namespace {

using application::LogLevel;
using application::PlatformKind;

// A logged entry's message and attached error.
using LogEntryText = std::pair<std::string, std::string>;

class RecordingLauncher : public application::ILaunchesUrls {
 public:
  void LaunchAsync(const std::vector<std::string>& args) override {
    calls.push_back(args);
    if (fail) throw std::runtime_error("Invalid regular expression in rule 3");
  }
  domain::LaunchMatch GetMatchAsync(const std::string&, const std::string&) override {
    throw std::logic_error("not used");
  }
  domain::LaunchMatch MatchAsLaunched(const std::string&, bool) override {
    throw std::logic_error("not used");
  }
  std::vector<std::vector<std::string>> calls;
  bool fail = false;
};

class RecordingHost : public application::INativeMessageService {
 public:
  void InstallAsync(domain::BrowserType) override {}
  bool IsInstalled(domain::BrowserType) override { return true; }
  void RunAsync() override {
    ++runs;
    if (fail) throw std::runtime_error("read: Input/output error");
  }
  int runs = 0;
  bool fail = false;
};

// Records into `steps` when the whole sync ran, failing when asked.
class RecordingSync : public application::ISyncsSystem {
 public:
  explicit RecordingSync(std::vector<std::string>& steps) : steps_(steps) {}
  void Run() override { steps_.push_back("sync queued"); }
  void RunAndWait() override {
    steps_.push_back("sync");
    if (fail) throw std::runtime_error("Could not install native message handler");
  }
  void SyncWithSystem() override { steps_.push_back("rescan"); }
  bool fail = false;

 private:
  std::vector<std::string>& steps_;
};

// Resolves the roots the modes use and records the order of resolutions. The repository is
// ready only when someone waits for it, and says so in `steps`.
class FakeResolver : public infrastructure::IResolver {
 public:
  FakeResolver() {
    repo->initialized_ = std::async(std::launch::deferred, [this] {
                           steps.push_back("repository ready");
                           if (fail_repo) throw std::runtime_error("unable to open database file");
                         }).share();
  }

  std::shared_ptr<fakes::RecordingLogger> logger = std::make_shared<fakes::RecordingLogger>();
  std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
  std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
  std::shared_ptr<fakes::FakeRepo> repo = std::make_shared<fakes::FakeRepo>();
  std::vector<std::string> steps;
  std::shared_ptr<RecordingSync> sync = std::make_shared<RecordingSync>(steps);
  std::vector<std::string> resolved;
  bool fail_logger = false;
  bool fail_repo = false;
  application::EmptyEventService events;

 protected:
  std::shared_ptr<void> GetRoot(std::type_index type) override {
    if (type == typeid(TypedLogger<QuillbendApp>)) {
      resolved.push_back("logger");
      if (fail_logger) throw std::runtime_error("no logger");
      return std::make_shared<TypedLogger<QuillbendApp>>(logger);
    }
    if (type == typeid(application::ILaunchesUrls)) {
      resolved.push_back("launcher");
      return std::shared_ptr<application::ILaunchesUrls>(launcher);
    }
    if (type == typeid(application::INativeMessageService)) {
      resolved.push_back("host");
      return std::shared_ptr<application::INativeMessageService>(host);
    }
    if (type == typeid(application::IRepo)) {
      resolved.push_back("repository");
      return std::shared_ptr<application::IRepo>(repo);
    }
    if (type == typeid(application::ISyncsSystem)) {
      resolved.push_back("sync");
      return std::shared_ptr<application::ISyncsSystem>(sync);
    }
    if (type == typeid(application::AutoUpdateConfig)) {
      steps.push_back("setting read");
      return std::make_shared<application::AutoUpdateConfig>(repo, events);
    }
    throw std::logic_error("not a root");
  }
};

const std::string kOurOrigin = std::string("chrome-extension://") + build::kChromeExtensionId + "/";
const std::string kFirefoxManifest =
    "/home/u/.mozilla/native-messaging-hosts/com.harrowmint.quillbend.extension.json";

struct ModeCase {
  const char* name;
  PlatformKind platform;
  std::vector<std::string> args;
  bool ui;
  int host_runs;
  std::vector<std::vector<std::string>> launched;
  bool id_warning;
  friend void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }
};

class QuillbendAppModeTest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(QuillbendAppModeTest, ChoosesTheMode) {
  const ModeCase& c = GetParam();
  auto resolver = std::make_shared<FakeResolver>();
  QuillbendApp app(resolver, c.platform);
  EXPECT_EQ(&app.InitAsync(c.args), &app);

  EXPECT_EQ(app.ShowUi(), c.ui);
  EXPECT_EQ(resolver->host->runs, c.host_runs);
  EXPECT_EQ(resolver->launcher->calls, c.launched);
  auto warnings = resolver->logger->Lines(LogLevel::Warning);
  EXPECT_EQ(warnings, c.id_warning
                          ? std::vector<std::string>{"Warning: Chrome Extension ID does not match"}
                          : std::vector<std::string>{});
  // The logger first, then the launcher (which opens the database) in every mode.
  ASSERT_GE(resolver->resolved.size(), 2u);
  EXPECT_EQ(resolver->resolved[0], "logger");
  EXPECT_EQ(resolver->resolved[1], "launcher");
  auto debug = resolver->logger->Lines(LogLevel::Debug);
  EXPECT_EQ(debug.back() == "The browser is finished talking to us.", c.host_runs == 1);
}

using V = std::vector<std::string>;
using Calls = std::vector<std::vector<std::string>>;
constexpr PlatformKind kLinux = PlatformKind::Linux;
constexpr PlatformKind kMac = PlatformKind::Mac;

INSTANTIATE_TEST_SUITE_P(
    Modes, QuillbendAppModeTest,
    ::testing::Values(
        ModeCase{"NoArgumentsShowTheWindow", kLinux, {}, true, 0, {}, false},
        ModeCase{"NoArgumentsOnMacDoNothing", kMac, {}, false, 0, {}, false},
        ModeCase{"UiSwitchOnMac", kMac, {"--ui"}, true, 0, {}, false},
        ModeCase{"UiSwitchBeforeUrl", kLinux, {"--ui", "https://a"}, true, 0, {}, false},
        ModeCase{"UiSwitchAfterUrl", kLinux, {"https://a", "--ui"}, true, 0, {}, false},
        ModeCase{"UpperCaseUiSwitchIsNothing", kLinux, {"--UI"}, false, 0, {}, false},
        ModeCase{"LongerUiSwitchIsNothing", kLinux, {"--ui=yes"}, false, 0, {}, false},
        ModeCase{"UrlsInOrderWithoutSwitches",
                 kLinux,
                 {"https://a", "-x", "https://b"},
                 false,
                 0,
                 Calls{{"https://a", "https://b"}},
                 false},
        ModeCase{"EmptyArgumentIsAUrl", kLinux, {""}, false, 0, Calls{{""}}, false},
        ModeCase{"OnlySwitchesDoNothing", kLinux, {"-x", "--y"}, false, 0, {}, false},
        ModeCase{"ChromiumOrigin", kLinux, {kOurOrigin}, false, 1, {}, false},
        ModeCase{"ChromiumOriginWithParentWindow",
                 kLinux,
                 {kOurOrigin, "--parent-window=0"},
                 false,
                 1,
                 {},
                 false},
        ModeCase{"OtherChromiumExtensionIsRefused",
                 kLinux,
                 {"chrome-extension://aaaabbbbccccddddeeeeffffgggghhhh/", "-x"},
                 false,
                 0,
                 {},
                 true},
        ModeCase{"OurIdInsideAnotherOriginIsRefused",
                 kLinux,
                 {std::string("chrome-extension://aaaa") + build::kChromeExtensionId + "/"},
                 false,
                 0,
                 {},
                 true},
        ModeCase{"LinkHoldingAnOriginIsRouted",
                 kLinux,
                 {"https://x.example/?r=" + kOurOrigin},
                 false,
                 0,
                 Calls{{"https://x.example/?r=" + kOurOrigin}},
                 false},
        ModeCase{
            "FirefoxForm", kLinux, {kFirefoxManifest, build::kFirefoxAddonId}, false, 1, {}, false},
        ModeCase{"FirefoxFormWithOtherAddonIsRouted",
                 kLinux,
                 {kFirefoxManifest, "other@example.com"},
                 false,
                 0,
                 Calls{{kFirefoxManifest, "other@example.com"}},
                 false},
        ModeCase{"ThreeArgumentsAreNotFirefoxForm",
                 kLinux,
                 {kFirefoxManifest, build::kFirefoxAddonId, "https://a"},
                 false,
                 0,
                 Calls{{kFirefoxManifest, build::kFirefoxAddonId, "https://a"}},
                 false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(QuillbendAppTest, LogsTheCallWithItsArgumentsAsTheyAre) {
  struct Case {
    V args;
    const char* logged;
  };
  const Case cases[] = {
      {{}, "QuillbendApp.InitAsync()"},
      {{"https://a/{b}", "-x"}, "QuillbendApp.InitAsync(https://a/{b}, -x)"},
  };
  for (const Case& c : cases) {
    auto resolver = std::make_shared<FakeResolver>();
    QuillbendApp(resolver, kLinux).InitAsync(c.args);
    EXPECT_EQ(resolver->logger->Lines(LogLevel::Debug).front(), c.logged);
  }
}

TEST(QuillbendAppTest, UiModeRunsTheBeforeUiCallback) {
  auto resolver = std::make_shared<FakeResolver>();
  int calls = 0;
  QuillbendApp(resolver, kLinux).InitAsync({}, [&] { ++calls; });
  EXPECT_EQ(calls, 1);
}

struct FailureCase {
  const char* name;
  V args;
  bool fail_logger;
  bool fail_launcher;
  bool fail_host;
  bool logged;
  friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class ProgramFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ProgramFailureTest, ErrorIsLoggedAndEndsWithNonZeroStatus) {
  const FailureCase& c = GetParam();
  auto resolver = std::make_shared<FakeResolver>();
  resolver->fail_logger = c.fail_logger;
  resolver->launcher->fail = c.fail_launcher;
  resolver->host->fail = c.fail_host;
  EXPECT_EQ(Program::Main(c.args, resolver), 1);
  auto errors = resolver->logger->Entries();
  auto it = std::find_if(errors.begin(), errors.end(),
                         [](const auto& e) { return e.level == LogLevel::Error; });
  EXPECT_EQ(it != errors.end(), c.logged);
  if (it != errors.end()) {
    EXPECT_EQ(it->text, "Quillbend stopped on an error");
    EXPECT_NE(it->error_text, "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ProgramFailureTest,
    ::testing::Values(FailureCase{"LauncherFails", {"https://a"}, false, true, false, true},
                      FailureCase{"HostFails", {kOurOrigin}, false, false, true, true},
                      FailureCase{"NoLoggerYet", {"https://a"}, true, false, false, false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Given a program without the window's toolkit, a UI start should be refused as the run's
// error, before anything of the window's start-up work runs.
TEST(UiRunTest, WithoutAToolkitTheUiStartIsTheRunsError) {
  auto resolver = std::make_shared<FakeResolver>();

  EXPECT_EQ(Program::Main({"--ui"}, resolver), 1);

  EXPECT_EQ(resolver->steps, V{});
  std::vector<LogEntryText> errors;
  for (const auto& e : resolver->logger->Entries()) {
    if (e.level == LogLevel::Error) errors.push_back({e.text, e.error_text});
  }
  EXPECT_EQ(
      errors,
      (std::vector<LogEntryText>{{"Quillbend stopped on an error", "This program has no window"}}));
}

// The window program's toolkit: records its calls into the resolver's steps.
class FakeUiRuntime : public IUiRuntime {
 public:
  explicit FakeUiRuntime(FakeResolver& resolver) : resolver_(resolver) {}
  void SetUp(std::shared_ptr<infrastructure::IResolver> resolver, std::function<void()> on_started,
             std::shared_ptr<application::ILogger>,
             const std::vector<std::string>& ui_args) override {
    resolver_.steps.push_back("set up");
    set_up_with = resolver;
    started = std::move(on_started);
    args = ui_args;
  }
  // The database becomes ready only once the window runs, so that the update start's steps
  // follow "run" in `steps`.
  int Run() override {
    resolver_.steps.push_back("run");
    if (fail_database) {
      database.set_exception(
          std::make_exception_ptr(std::runtime_error("unable to open database file")));
    } else {
      database.set_value();
    }
    return 0;
  }
  void WatchForUpdates(infrastructure::IResolver&) override { resolver_.steps.push_back("watch"); }
  bool SubscribeActivation(std::function<void()>) override {
    resolver_.steps.push_back("activation asked");
    return false;
  }
  std::shared_ptr<infrastructure::IResolver> set_up_with;
  std::function<void()> started;
  std::vector<std::string> args;
  std::promise<void> database;
  bool fail_database = false;

 private:
  FakeResolver& resolver_;
};

// Given the window program, a UI start should set up the application with the active resolver,
// run it, and in the background start the update watch only once the database is ready and
// only when automatic updates are on.
TEST(WindowRunTest, StartsTheUpdateWatchAfterTheDatabaseWhenSwitchedOn) {
  struct Case {
    const char* name;
    std::optional<std::string> stored;
    bool watch;
  };
  const Case cases[] = {
      {"nothing stored", std::nullopt, true},
      {"switched on", "True", true},
      {"switched off", "False", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto resolver = std::make_shared<FakeResolver>();
    if (c.stored) {
      resolver->repo->configs_["IsAutoUpdateEnabled"] =
          domain::Config{"IsAutoUpdateEnabled", *c.stored, "bool"};
    }
    auto ui = std::make_shared<FakeUiRuntime>(*resolver);
    resolver->repo->initialized_ = ui->database.get_future().share();
    QuillbendApp app(resolver, kLinux, ui);
    app.InitAsync({"--ui"});
    EXPECT_EQ(ui->set_up_with, resolver);
    EXPECT_EQ(ui->args, V{"--ui"});
    EXPECT_EQ(app.RunUi(), 0);
    ASSERT_EQ(app.UpdateStart().wait_for(std::chrono::seconds(30)), std::future_status::ready);

    V expected{"set up", "run", "setting read"};
    if (c.watch) expected.push_back("watch");
    EXPECT_EQ(resolver->steps, expected);
    EXPECT_EQ(resolver->logger->Lines(LogLevel::Error), V{});
  }
}

TEST(WindowRunTest, FailedUpdateStartIsLoggedAndTheWindowRunsOn) {
  auto resolver = std::make_shared<FakeResolver>();
  auto ui = std::make_shared<FakeUiRuntime>(*resolver);
  ui->fail_database = true;
  resolver->repo->initialized_ = ui->database.get_future().share();
  QuillbendApp app(resolver, kLinux, ui);
  app.InitAsync({});
  EXPECT_EQ(app.RunUi(), 0);
  ASSERT_EQ(app.UpdateStart().wait_for(std::chrono::seconds(30)), std::future_status::ready);
  std::vector<LogEntryText> errors;
  for (const auto& e : resolver->logger->Entries()) {
    if (e.level == LogLevel::Error) errors.push_back({e.text, e.error_text});
  }
  EXPECT_EQ(
      errors,
      (std::vector<LogEntryText>{{"The update watch did not start: unable to open database file",
                                  "unable to open database file"}}));
  EXPECT_EQ(resolver->steps, (V{"set up", "run"}));
}

TEST(WindowRunTest, StartedCallbackLogsAndAsksForActivationEvents) {
  auto resolver = std::make_shared<FakeResolver>();
  auto ui = std::make_shared<FakeUiRuntime>(*resolver);
  QuillbendApp app(resolver, kLinux, ui);
  app.InitAsync({});
  ASSERT_TRUE(ui->started);
  ui->started();
  EXPECT_EQ(resolver->logger->Lines(LogLevel::Debug).back(), "HandleStarted()");
  EXPECT_EQ(resolver->steps, (V{"set up", "activation asked"}));
}

TEST(ProgramTest, FinishedModesEndWithZero) {
  for (const V& args : {V{"https://a"}, V{kOurOrigin}, V{"-x"}}) {
    EXPECT_EQ(Program::Main(args, std::make_shared<FakeResolver>()), 0);
  }
}

}  // namespace
}  // namespace quillbend::host
