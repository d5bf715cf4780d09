// The window program on a desktop of the test's own: an Xvfb display (drawn by Mesa's GL) and
// a D-Bus session bus, the program's windows found by their title, driven with xdotool and
// closed as a window manager closes them (WM_DELETE_WINDOW). Without a window manager a click
// into a window gives it the keyboard.
#pragma once

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "application/env.h"
#include "domain/browser_name_mapper.h"
#include "e2e/linux/e2e_fixture.h"
#include "e2e/linux/program_runner.h"
#include "e2e/linux/scene.h"
#include "e2e/linux/x11_window.h"
#include "host/linux/session_daemons.h"

namespace quillbend::fakes {

// "Quillbend | Version <version> ", the main window's title.
inline std::string MainWindowTitle() {
  return "Quillbend | Version " + application::Env::Version() + " ";
}

// Polls `condition` every 50 ms for at most `timeout`; its last answer.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

class WindowDesktop {
 public:
  explicit WindowDesktop(const std::filesystem::path& dir)
      : runtime_dir_(dir / "runtime"),
        xvfb_("1024x768x24"),
        bus_({"dbus-daemon", "--session", "--nofork", "--print-address=3",
              "--address=unix:path=" + (dir / "session-bus").string()}) {
    std::filesystem::create_directories(runtime_dir_);
    ::chmod(runtime_dir_.c_str(), 0700);
    if (xvfb_.Started()) x_ = std::make_unique<X11Display>(Display());
  }

  bool Started() const { return xvfb_.Started() && bus_.Started() && x_ && x_->Connected(); }
  std::string Display() const { return xvfb_.Name(); }
  X11Display& X() { return *x_; }

  // `env` with this desktop's display, session bus and runtime folder. `gl` draws with Mesa's
  // OpenGL; otherwise Qt Quick's software renderer draws, which is lighter for many windows.
  void Join(std::map<std::string, std::string>& env, bool gl) const {
    env["DISPLAY"] = Display();
    env["DBUS_SESSION_BUS_ADDRESS"] = bus_.Line();
    env["XDG_RUNTIME_DIR"] = runtime_dir_.string();
    env["QT_QPA_PLATFORM"] = "xcb";
    if (gl) {
      env["LIBGL_ALWAYS_SOFTWARE"] = "1";
      env.erase("QT_QUICK_BACKEND");
    } else {
      env["QT_QUICK_BACKEND"] = "software";
    }
  }

  // Waits until `count` windows show the main window's title; those windows.
  std::vector<xcb_window_t> WaitForMainWindows(std::size_t count = 1) {
    std::vector<xcb_window_t> windows;
    WaitUntil([&] {
      windows = x_->FindWindows(MainWindowTitle());
      return windows.size() >= count;
    });
    return windows;
  }

  // xdotool on this display.
  RunResult Xdotool(const std::vector<std::string>& args) const {
    return RunProgram("/usr/bin/xdotool", args, {{"DISPLAY", Display()}});
  }

 private:
  std::filesystem::path runtime_dir_;
  XvfbDisplay xvfb_;
  SpawnedDaemon bus_;
  std::unique_ptr<X11Display> x_;
};

// An E2eTest whose window starts run on a desktop of their own, with debug logging on so that
// the window's progress can be read from the log, and automatic updates off.
class WindowE2eTest : public E2eTest {
 protected:
  void SetUp() override {
    if (!OnPath("Xvfb") || !OnPath("dbus-daemon")) GTEST_SKIP() << "Xvfb or dbus-daemon missing";
    desktop_ = std::make_unique<WindowDesktop>(root_.path());
    ASSERT_TRUE(desktop_->Started()) << "the test's display or session bus did not start";
    desktop_->Join(env_, /*gl=*/false);
    env_["QUILLBEND_DEBUG"] = "true";
    env_["QUILLBEND_SCENE_DUMP"] = SceneFile().string();
    // The update watch would look for releases on the network.
    Repo()->Update(domain::Config{"IsAutoUpdateEnabled", "False", "bool"});
  }

  // Where the window writes what it draws (see scene.h).
  std::filesystem::path SceneFile() const { return root_.path() / "scene.json"; }
  Scene ReadScene() const { return Scene::Read(SceneFile()); }
  // The visible items called `name` inside the list, top to bottom.
  static std::vector<SceneItem> InList(const Scene& scene, const std::string& name) {
    const auto lists = scene.Named("list");
    if (lists.empty()) return {};
    std::vector<SceneItem> found = scene.Find(
        [&](const SceneItem& item) { return item.name == name && lists.front().Contains(item); });
    std::stable_sort(found.begin(), found.end(),
                     [](const SceneItem& a, const SceneItem& b) { return a.y < b.y; });
    return found;
  }
  static std::vector<std::string> Texts(const std::vector<SceneItem>& items) {
    std::vector<std::string> texts;
    for (const SceneItem& item : items) texts.push_back(item.text);
    return texts;
  }

  // A stub browser in `folder` (whose name types it) that appends its arguments, joined by
  // '|', one start per line, to "<folder>/launches", with a desktop entry that lists it for
  // https links.
  std::filesystem::path InstallStub(const std::string& desktop_id, const std::string& folder) {
    namespace fs = std::filesystem;
    const fs::path dir = root_.path() / "programs" / folder;
    fs::create_directories(dir);
    const fs::path program = dir / "stub-browser";
    WriteFile(program, "#!/bin/sh\nIFS='|'\nprintf '%s\\n' \"$*\" >> '" +
                           (dir / "launches").string() + "'\nexit 0\n");
    ::chmod(program.c_str(), 0755);
    const fs::path apps = root_.path() / "data" / "applications";
    fs::create_directories(apps);
    WriteFile(apps / desktop_id, "[Desktop Entry]\nType=Application\nName=Stub " + folder +
                                     "\nExec=\"" + program.string() +
                                     "\" %u\nMimeType=text/html;x-scheme-handler/https;\n");
    return dir;
  }
  // A browser of `type` whose stub InstallStub installs in `folder` (as "<folder>.desktop"),
  // stored as the start-up sync stores what it finds.
  domain::BrowserPtr AddInstalledBrowser(const std::string& folder, domain::BrowserType type) {
    const std::filesystem::path dir = InstallStub(folder + ".desktop", folder);
    auto browser = std::make_shared<domain::Browser>(
        domain::BrowserNameMapper::GetDisplayName(type), type, (dir / "stub-browser").string());
    EXPECT_TRUE(Repo()->Add(browser));
    return browser;
  }

  // How many log lines hold `text`.
  std::size_t LogCount(const std::string& text) const {
    const std::string log = LogText();
    std::size_t count = 0;
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) {
      ++count;
    }
    return count;
  }
  // How many start-up syncs have ended, well or not.
  std::size_t SyncsEnded() const {
    return LogCount("The system sync is done") + LogCount("The system sync failed");
  }

  // Starts `starts` windows at once with `args`, waits until each has shown its window and
  // ended its start-up sync, then closes them all as the user would. Each run's result.
  std::vector<RunResult> RunWindows(const std::vector<std::string>& args, int starts = 1) {
    const std::size_t syncs_before = SyncsEnded();
    std::vector<std::unique_ptr<RunningProgram>> running;
    for (int i = 0; i < starts; ++i) {
      running.push_back(std::make_unique<RunningProgram>(program_path_, args, env_));
    }
    const auto windows = desktop_->WaitForMainWindows(static_cast<std::size_t>(starts));
    EXPECT_EQ(windows.size(), static_cast<std::size_t>(starts)) << "windows shown";
    EXPECT_TRUE(WaitUntil([&] { return SyncsEnded() >= syncs_before + starts; }))
        << "start-up syncs ended\n"
        << LogText();
    for (xcb_window_t w : windows) desktop_->X().RequestClose(w);
    std::vector<RunResult> results;
    for (auto& r : running) results.push_back(WaitOrKill(*r));
    return results;
  }
  // Waits for `program` to end. One that has not ended within `limit` (a window that does not
  // end when asked) is killed, so that it fails the test (status 137) instead of holding it up.
  static RunResult WaitOrKill(RunningProgram& program,
                              std::chrono::seconds limit = std::chrono::seconds(60)) {
    const pid_t pid = program.Pid();
    bool ended = false;
    std::mutex m;
    std::condition_variable cv;
    std::thread guard([&] {
      std::unique_lock lock(m);
      if (!cv.wait_for(lock, limit, [&] { return ended; })) ::kill(pid, SIGKILL);
    });
    RunResult result = program.Wait();
    {
      std::lock_guard lock(m);
      ended = true;
    }
    cv.notify_one();
    guard.join();
    return result;
  }
  // One window start that is closed once its start-up sync has ended; it must end well.
  RunResult RunWindow(const std::vector<std::string>& args = {"--ui"}) {
    RunResult run = RunWindows(args).front();
    EXPECT_EQ(run.status, 0) << run.err;
    return run;
  }

  // Starts the window to be driven by the helpers below: waits until its main window
  // (window_) shows and its start-up sync has ended. The fixture ends it when the test ends,
  // if the test has not closed it.
  void OpenWindow(const std::vector<std::string>& args = {"--ui"}) {
    const std::size_t syncs_before = SyncsEnded();
    program_ = std::make_unique<RunningProgram>(program_path_, args, env_);
    const auto windows = desktop_->WaitForMainWindows();
    ASSERT_EQ(windows.size(), 1u) << LogText();
    window_ = windows.front();
    ASSERT_TRUE(WaitUntil([&] { return SyncsEnded() > syncs_before; })) << LogText();
  }
  // Closes the window as the user would; how its program ended.
  RunResult CloseWindow() {
    desktop_->X().RequestClose(window_);
    RunResult run = WaitOrKill(*program_);
    program_.reset();
    return run;
  }
  // A test that stopped at a failure leaves its window open: it is ended here, at once.
  void TearDown() override { program_.reset(); }

  // Clicks (`times` times, `delay_ms` apart) at (x, y) of the window.
  // A click at the spot of the one before begins once the double-click interval (Qt's own,
  // 400 ms) has passed since it, as a user's next click does: the window takes quicker ones as
  // that click's double-click, one gesture.
  void ClickAt(double x, double y, int times = 1, int delay_ms = 40) {
    const int at_x = static_cast<int>(x), at_y = static_cast<int>(y);
    std::vector<std::string> input;
    const auto since = std::chrono::steady_clock::now() - last_click_;
    if (std::abs(at_x - last_click_x_) + std::abs(at_y - last_click_y_) <= 5 &&
        since < std::chrono::milliseconds(450)) {
      const auto left = std::chrono::milliseconds(450) - since;
      input = {"sleep", std::to_string(std::chrono::duration<double>(left).count())};
    }
    for (const std::string& arg :
         {std::string("mousemove"), std::string("--window"), std::to_string(window_),
          std::to_string(at_x), std::to_string(at_y), std::string("click"), std::string("--repeat"),
          std::to_string(times), std::string("--delay"), std::to_string(delay_ms),
          std::string("1")}) {
      input.push_back(arg);
    }
    EXPECT_EQ(desktop_->Xdotool(input).status, 0);
    last_click_ = std::chrono::steady_clock::now();
    last_click_x_ = at_x;
    last_click_y_ = at_y;
  }
  void Click(const SceneItem& item, int times = 1, int delay_ms = 40) {
    ClickAt(item.x + item.w / 2, item.y + item.h / 2, times, delay_ms);
  }
  // Into a text box, after its last character.
  void ClickAtEnd(const SceneItem& box) { ClickAt(box.x + box.w - 5, box.y + box.h / 2); }
  void ClickNamed(const std::string& name) {
    const auto item = WaitForNamed(name);
    ASSERT_TRUE(item) << name << " is not drawn, see " << SceneFile();
    Click(*item);
  }
  // Presses `keys` ("Return", "ctrl+a", "shift+Tab").
  void Key(const std::string& keys) { EXPECT_EQ(desktop_->Xdotool({"key", keys}).status, 0); }
  void Type(const std::string& text) {
    EXPECT_EQ(desktop_->Xdotool({"type", "--delay", "40", text}).status, 0);
  }

  // The first item called `name` (whose text is `text`, when given) once the window draws one;
  // nothing when it does not come.
  std::optional<SceneItem> WaitForNamed(const std::string& name,
                                        std::optional<std::string> text = std::nullopt) {
    return WaitForNamed(name, [&](const SceneItem& item) { return !text || item.text == *text; });
  }
  // The first item called `name` whose state `keep` accepts (enabled, with the keyboard...) once
  // the window draws one; nothing when it does not come.
  std::optional<SceneItem> WaitForNamed(const std::string& name,
                                        const std::function<bool(const SceneItem&)>& keep) {
    std::optional<SceneItem> found;
    WaitUntil(
        [&] {
          for (const SceneItem& item : ReadScene().Named(name)) {
            if (keep(item)) return (found = item).has_value();
          }
          return false;
        },
        kDrawn);
    return found;
  }
  // Whether every item called `name` goes from what the window draws.
  bool WaitForGone(const std::string& name) {
    return WaitUntil([&] { return ReadScene().Named(name).empty(); }, kDrawn);
  }

  // The scene once the window has drawn what the input so far caused: the dump of a frame drawn
  // after this call, which the next frame leaves as it was. The window is asked to draw each
  // frame again (an Expose), so that a still window answers as well as a moving one.
  Scene Settled() {
    Scene last = ReadScene();
    bool drawn_since = false;
    std::string why = "it drew no frame after frame ";
    const auto deadline = std::chrono::steady_clock::now() + kDrawn;
    while (std::chrono::steady_clock::now() < deadline) {
      Scene next;
      const auto drawn = [&] { return (next = ReadScene()).Frame() > last.Frame(); };
      // Asked again each second, in case a request met a frame already under way.
      bool frame = false;
      while (!frame && std::chrono::steady_clock::now() < deadline) {
        desktop_->X().Expose(window_);
        frame = WaitUntil(drawn, std::chrono::seconds(1));
      }
      if (!frame) {
        why += std::to_string(last.Frame());
        break;
      }
      if (drawn_since && next.SameDrawing(last)) return next;
      if (drawn_since)
        why = "frame " + std::to_string(next.Frame()) + " still changed " +
              next.FirstDifference(last) + "; then ";
      drawn_since = true;
      last = std::move(next);
    }
    ADD_FAILURE() << "the window did not settle: " << why << ", see " << SceneFile();
    return ReadScene();
  }

  // How long a window in good order takes at most to draw what is asked of it.
  static constexpr std::chrono::seconds kDrawn{20};

  std::unique_ptr<WindowDesktop> desktop_;
  // The program the window starts run: the built one unless a test places a copy elsewhere.
  std::string program_path_ = QuillbendProgram();
  std::unique_ptr<RunningProgram> program_;  // the window OpenWindow started
  xcb_window_t window_ = 0;
  // Where and when ClickAt's last click ended.
  int last_click_x_ = -100, last_click_y_ = -100;
  std::chrono::steady_clock::time_point last_click_;
};

// A WindowE2eTest whose window draws with Mesa's OpenGL, as on a user's desktop: what Qt
// Quick's software renderer leaves out (Material's shadows and effects) is drawn too.
class WindowGlE2eTest : public WindowE2eTest {
 protected:
  void SetUp() override {
    WindowE2eTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    desktop_->Join(env_, /*gl=*/true);
  }
};

}  // namespace quillbend::fakes
