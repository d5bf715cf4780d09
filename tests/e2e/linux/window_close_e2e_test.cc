// Closing the window while its start-up sync stores a large machine, 100 installed browsers
// with 50 profiles each: every close request ends the program with status 0, at whatever
// moment of the sync it comes.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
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

}  // namespace
}  // namespace quillbend::fakes
