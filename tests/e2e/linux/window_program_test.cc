// A UI start of `quillbend` runs the window program beside it in its place: same arguments,
// same environment, its exit status, and nothing logged before. Here a recording stub stands
// in for the window program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "e2e/linux/e2e_fixture.h"
#include "fakes/unused_display.h"

namespace quillbend::fakes {
namespace {

namespace fs = std::filesystem;

class WindowProgramTest : public E2eTest {
 protected:
  WindowProgramTest() {
    fs::create_directories(Folder());
    fs::copy_file(QuillbendProgram(), Folder() / "quillbend");
    env_["QUILLBEND_STUB_RECORD"] = Record().string();
    env_["QUILLBEND_STUB_EXIT"] = "7";
  }

  fs::path Folder() const { return root_.path() / "bin"; }
  fs::path Record() const { return root_.path() / "window-args"; }
  void InstallWindowStub() { fs::copy_file(QUILLBEND_STUB_BROWSER, Folder() / "quillbend-window"); }
  RunResult RunCopy(const std::vector<std::string>& args) {
    return RunProgram((Folder() / "quillbend").string(), args, env_);
  }
  // The window program's arguments, each followed by a NUL byte; "" when it did not run.
  std::string WindowArgs() const { return ReadFile(Record()); }
};

TEST_F(WindowProgramTest, UiStartBecomesTheWindowProgramWithTheSameArguments) {
  InstallWindowStub();
  struct Case {
    std::vector<std::string> args;
    std::string recorded;
  };
  const Case cases[] = {
      {{}, ""},
      {{"--ui"}, std::string("--ui") + '\0'},
      {{"https://a.example/", "--ui"}, std::string("https://a.example/\0--ui\0", 24)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "no arguments" : c.args.front());
    fs::remove(Record());
    RunResult run = RunCopy(c.args);
    // The stub's own exit status and its environment setting: the process became the stub.
    EXPECT_EQ(run.status, 7);
    ASSERT_TRUE(fs::exists(Record()));
    EXPECT_EQ(WindowArgs(), c.recorded);
    EXPECT_EQ(run.err, "");
  }
  // Nothing was logged by `quillbend` on the way.
  EXPECT_FALSE(fs::exists(AppData() / "Logs"));
}

TEST_F(WindowProgramTest, OtherStartsNeverRunTheWindowProgram) {
  InstallWindowStub();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--UI"}, std::vector<std::string>{"-x"}}) {
    RunResult run = RunCopy(args);
    EXPECT_EQ(run.status, 0);
    EXPECT_FALSE(fs::exists(Record()));
  }
}

TEST_F(WindowProgramTest, MissingWindowProgramIsAClearError) {
  RunResult run = RunCopy({"--ui"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(
      run.err.find("cannot start the window program " + (Folder() / "quillbend-window").string()),
      std::string::npos)
      << run.err;
}

// Given a window start with no display to open on (none named, one nobody serves, or a Wayland
// display where nothing listens beside either), we should be told so on standard error and in
// the log, naming each display tried, and see the start end with status 1 instead of Qt's abort.
TEST_F(E2eTest, WindowStartWithoutDisplaySaysSoAndEndsWithStatus1) {
  const std::string unused = UnusedDisplay();
  ASSERT_FALSE(unused.empty());
  env_["XDG_RUNTIME_DIR"] = root_.path().string();
  for (const std::string& wayland : {std::string(), std::string("wayland-9")}) {
    for (const std::string& display : {std::string(), unused}) {
      SCOPED_TRACE("DISPLAY=" + display + " WAYLAND_DISPLAY=" + wayland);
      env_.erase("DISPLAY");
      env_.erase("WAYLAND_DISPLAY");
      if (!display.empty()) env_["DISPLAY"] = display;
      if (!wayland.empty()) env_["WAYLAND_DISPLAY"] = wayland;
      const std::string x =
          display.empty() ? "DISPLAY is not set" : "no X server answers at DISPLAY=" + display;
      // Without Qt's Wayland plugin, or with it and nothing at the socket.
      const std::string why =
          wayland.empty() ? x
                          : "the Wayland display WAYLAND_DISPLAY=" + wayland + " cannot be used: ";
      std::filesystem::remove_all(AppData() / "Logs");
      const RunResult run = Run({"--ui"});
      EXPECT_EQ(run.status, 1) << run.err;
      EXPECT_NE(run.err.find("The window needs a display, and " + why), std::string::npos)
          << run.err;
      EXPECT_NE(run.err.find(wayland.empty() ? x + " (WAYLAND_DISPLAY is not set either)"
                                             : ", and " + x + "\n"),
                std::string::npos)
          << run.err;
      EXPECT_EQ(run.err.find("Reinstalling"), std::string::npos) << run.err;
      EXPECT_NE(LogText().find(
                    "[ERR] Quillbend stopped on an error\nThe window needs a display, and " + why),
                std::string::npos)
          << LogText();
    }
  }
}

}  // namespace
}  // namespace quillbend::fakes
