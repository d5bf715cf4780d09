// Closing the window while its start-up sync stores a large machine, 100 installed browsers
// with 50 profiles each: every close request ends the program with status 0, at whatever
// moment of the sync it comes. A window that another program destroys ends its program as a
// close does.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "e2e/linux/window_session.h"

namespace quillbend::fakes {
namespace {

namespace fs = std::filesystem;

class WindowCloseE2eTest : public WindowE2eTest {
 protected:
  static constexpr int kBrowsers = 100;
  static constexpr int kProfiles = 50;

  void SetUp() override {
    WindowE2eTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    for (int i = 0; i < kBrowsers; ++i) {
      InstallStub("chromium-" + std::to_string(i) + ".desktop", "chromium-" + std::to_string(i));
    }
    std::string profiles;
    for (int i = 0; i < kProfiles; ++i) {
      if (i > 0) profiles += ",";
      profiles +=
          "\"Profile " + std::to_string(i) + "\":{\"name\":\"Person " + std::to_string(i) + "\"}";
    }
    WriteFile(root_.path() / "config" / "chromium" / "Local State",
              "{\"profile\":{\"info_cache\":{" + profiles + "}}}");
  }

  // A start on a database that holds only the settings, so that its start-up sync stores
  // every browser and profile, asked to close `delay` after its window has shown. Whether its
  // sync had ended by then goes to `sync_ended`.
  RunResult StartAndClose(std::chrono::milliseconds delay, bool& sync_ended) {
    repo_.reset();
    for (const char* name : {"app.db", "app.db-wal", "app.db-shm"}) fs::remove(AppData() / name);
    Repo()->Update(domain::Config{"IsAutoUpdateEnabled", "False", "bool"});
    const std::size_t syncs_before = SyncsEnded();
    RunningProgram program(QuillbendProgram(), {"--ui"}, env_);
    const auto windows = desktop_->WaitForMainWindows();
    EXPECT_EQ(windows.size(), 1u) << LogText();
    if (!windows.empty()) {
      std::this_thread::sleep_for(delay);
      sync_ended = SyncsEnded() > syncs_before;
      desktop_->X().RequestClose(windows.front());
    }
    return WaitOrKill(program, std::chrono::seconds(30));
  }
};

TEST_F(WindowCloseE2eTest, EveryCloseDuringALargeStartupSyncEndsTheProgram) {
  int closed_during_sync = 0;
  for (int delay : {0, 150, 400, 800, 1400}) {
    SCOPED_TRACE("closed " + std::to_string(delay) + " ms after the window showed");
    const std::size_t stopped_before = LogCount("AppEvent.Stopped is published");
    bool sync_ended = false;
    const RunResult run = StartAndClose(std::chrono::milliseconds(delay), sync_ended);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(LogCount("AppEvent.Stopped is published"), stopped_before + 1);
    if (!sync_ended) ++closed_during_sync;
  }
  // The sync takes seconds on this machine: the early closes come while it stores.
  EXPECT_GT(closed_during_sync, 0);
}

// Any X client may destroy the window (xdotool windowclose does; so may a broken window
// manager). The program then ends as on a close: status 0, AppEvent.Stopped published, and
// what was typed still stored.
class WindowDestroyedE2eTest : public WindowE2eTest {};

TEST_F(WindowDestroyedE2eTest, AWindowDestroyedByAnotherProgramEndsItsProgramAsACloseDoes) {
  const auto chromium = AddInstalledBrowser("chromium", domain::BrowserType::Chromium);
  ASSERT_TRUE(Repo()->Add(
      std::make_shared<domain::Rule>(0, 1, "one.test", domain::PatternType::Contains(),
                                     domain::RuleType::Url, chromium->Id(), std::nullopt)));
  ASSERT_TRUE(Repo()->Add(domain::Rule::CatchAll(*chromium)));
  const auto pattern = [this] {
    for (const auto& rule : Repo()->GetRules()) {
      if (rule->Priority() == 1) return rule->Pattern();
    }
    return std::string();
  };
  ASSERT_NO_FATAL_FAILURE(OpenWindow());
  const std::size_t stopped_before = LogCount("AppEvent.Stopped is published");
  const auto box = WaitForNamed("patternBox", std::string("one.test"));
  ASSERT_TRUE(box) << SceneFile();
  ClickAtEnd(*box);
  Type("x");
  ASSERT_TRUE(WaitUntil([&] { return pattern() == "one.testx"; }, std::chrono::seconds(10)))
      << "stored " << pattern();

  ASSERT_EQ(desktop_->Xdotool({"windowclose", std::to_string(window_)}).status, 0);
  const RunResult run = WaitOrKill(*program_, std::chrono::seconds(30));
  program_.reset();
  EXPECT_EQ(run.status, 0) << "137: it still ran 30 s after its window was destroyed\n" << run.err;
  EXPECT_EQ(LogCount("AppEvent.Stopped is published"), stopped_before + 1);
  EXPECT_EQ(pattern(), "one.testx");
}

}  // namespace
}  // namespace quillbend::fakes
