// The window on a display of the test's own, drawn with Mesa's OpenGL: it opens with its title,
// routes the URL typed into its test box to the browser the rules choose, and ends well when
// closed. A screenshot of each theme is saved under the build folder for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "e2e/linux/window_session.h"

namespace quillbend::fakes {
namespace {

namespace fs = std::filesystem;

class WindowE2eWithGlTest : public WindowGlE2eTest {
 protected:
  static fs::path Screenshots() {
    const fs::path dir = fs::path(QuillbendProgram()).parent_path() / "screenshots";
    fs::create_directories(dir);
    return dir;
  }

  // The program's window, once it has shown itself and ended its start-up sync.
  xcb_window_t WaitForStartedWindow(std::size_t syncs_before) {
    const auto windows = desktop_->WaitForMainWindows();
    EXPECT_EQ(windows.size(), 1u) << LogText();
    EXPECT_TRUE(WaitUntil([&] {
      return SyncsEnded() > syncs_before && LogCount("AppEvent.Started is published") > 0;
    })) << LogText();
    return windows.empty() ? 0 : windows.front();
  }

  // Shows the apps, filters and settings tabs in turn and saves each as
  // window-<theme>-<tab>.png, then goes back to the rules tab. The tab strip lies on the left
  // below the test bar, one tab every 60 units.
  void SaveTabScreenshots(xcb_window_t window, const std::string& theme) {
    const std::string id = std::to_string(window);
    const char* tabs[] = {"rules", "apps", "filters", "settings"};
    for (int i : {1, 2, 3, 0}) {
      const std::string y = std::to_string(kFirstTabCentreY + 60 * i);
      EXPECT_EQ(desktop_->Xdotool({"mousemove", "--window", id, "35", y, "click", "1"}).status, 0);
      // Off the strip, so that the tab's tooltip does not cover the screenshot.
      desktop_->Xdotool({"mousemove", "--window", id, "400", "430"});
      std::this_thread::sleep_for(std::chrono::milliseconds(700));
      if (i == 0) break;
      EXPECT_TRUE(desktop_->X().SaveScreenshot(
          window, Screenshots() / ("window-" + theme + "-" + tabs[i] + ".png")));
    }
    // The rules tab with its add form open over the blurred list; the add button and then the
    // cancel button lie at the top of the right-hand column.
    const auto click_add_or_cancel = [&] {
      EXPECT_EQ(desktop_->Xdotool({"mousemove", "--window", id, "760", "175", "click", "1"}).status,
                0);
      desktop_->Xdotool({"mousemove", "--window", id, "400", "430"});
      std::this_thread::sleep_for(std::chrono::milliseconds(700));
    };
    click_add_or_cancel();
    EXPECT_TRUE(desktop_->X().SaveScreenshot(
        window, Screenshots() / ("window-" + theme + "-rules-adding.png")));
    click_add_or_cancel();
  }

  static constexpr int kFirstTabCentreY = 112;
};

TEST_F(WindowE2eWithGlTest, TypedUrlOpensInTheMatchedBrowserAndClosingEndsWell) {
  const fs::path chromium = InstallStub("a-chromium.desktop", "chromium");
  const std::string url = "https://example.org/typed?id=7";

  RunningProgram program(QuillbendProgram(), {"--ui"}, env_);
  const xcb_window_t window = WaitForStartedWindow(0);
  ASSERT_NE(window, 0u);

  // Found by its title with xdotool too: exactly the title, ending in a blank.
  const RunResult found = desktop_->Xdotool({"search", "--name", "^Quillbend \\| Version "});
  ASSERT_EQ(found.status, 0) << found.err;
  const RunResult name = desktop_->Xdotool({"getwindowname", std::to_string(window)});
  EXPECT_EQ(name.out, MainWindowTitle() + "\n");
  EXPECT_EQ(MainWindowTitle().back(), ' ');
  EXPECT_EQ(MainWindowTitle(), "Quillbend | Version " + application::Env::Version() + " ");

  // A click into the test box gives the window the keyboard.
  const std::string id = std::to_string(window);
  EXPECT_EQ(desktop_->Xdotool({"mousemove", "--window", id, "200", "37", "click", "1"}).status, 0);
  EXPECT_EQ(desktop_->Xdotool({"type", "--delay", "20", url}).status, 0);
  // The rules' browser shows on the launch button once the typed text has been matched.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  EXPECT_TRUE(desktop_->X().SaveScreenshot(window, Screenshots() / "window-dark.png"));
  EXPECT_FALSE(fs::exists(chromium / "launches")) << "typing alone opens nothing";
  // The launch button names the browser (the stub's family name); the drawn scene says so.
  EXPECT_TRUE(WaitUntil([&] {
    const Scene scene = ReadScene();
    const auto buttons = scene.Named("launchButton");
    if (buttons.empty()) return false;
    const auto texts = scene.TextsIn(buttons.front());
    return std::find(texts.begin(), texts.end(), "Chromium") != texts.end();
  })) << "no launch button naming the browser in "
      << SceneFile();
  SaveTabScreenshots(window, "dark");
  // The tabs took the keyboard: back into the test box.
  EXPECT_EQ(desktop_->Xdotool({"mousemove", "--window", id, "200", "37", "click", "1"}).status, 0);

  EXPECT_EQ(desktop_->Xdotool({"key", "Return"}).status, 0);
  EXPECT_TRUE(WaitUntil([&] { return fs::exists(chromium / "launches"); })) << LogText();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(ReadFile(chromium / "launches"), url + "\n");

  desktop_->X().RequestClose(window);
  const RunResult run = program.Wait();
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string log = LogText();
  // The start announced itself after the started callback, and the end after AppEvent.Stopped.
  const std::size_t handle_started = log.find("HandleStarted()");
  EXPECT_NE(handle_started, std::string::npos) << log;
  const std::size_t started = log.find("AppEvent.Started is published");
  EXPECT_NE(started, std::string::npos) << log;
  EXPECT_GT(started, handle_started) << log;
  EXPECT_NE(log.find("AppEvent.Stopped is published"), std::string::npos) << log;
  EXPECT_EQ(log.find("[ERR]"), std::string::npos) << log;
}

TEST_F(WindowE2eWithGlTest, StoredLightModeShowsTheLightTheme) {
  InstallStub("a-chromium.desktop", "chromium");
  Repo()->Update(domain::Config{"IsDarkMode", "False", "bool"});

  RunningProgram program(QuillbendProgram(), {"--ui"}, env_);
  const xcb_window_t window = WaitForStartedWindow(0);
  ASSERT_NE(window, 0u);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const fs::path shot = Screenshots() / "window-light.png";
  EXPECT_TRUE(desktop_->X().SaveScreenshot(window, shot));
  SaveTabScreenshots(window, "light");

  desktop_->X().RequestClose(window);
  EXPECT_EQ(program.Wait().status, 0);
}

}  // namespace
}  // namespace quillbend::fakes
