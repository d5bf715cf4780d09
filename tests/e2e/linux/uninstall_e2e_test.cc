// Uninstalling from a Linux desktop: an installed copy that registered itself at its first window
// start and was made the default browser takes itself away again, and the desktop's own tools
// (gio, xdg-mime, xdg-settings, xdg-open) answer as they did before it came.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/linux/window_session.h"

namespace quillbend::fakes {
namespace {

namespace fs = std::filesystem;

constexpr char kManifest[] = "com.harrowmint.quillbend.extension.json";

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Given a desktop of the test's own, unknown to xdg-utils, with Firefox and Chromium installed
// for everyone and Firefox chosen as the user's web browser.
class UninstallE2eTest : public WindowE2eTest {
 protected:
  void SetUp() override {
    WindowE2eTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    env_["XDG_DATA_DIRS"] = System().parent_path().string();
    env_["XDG_CONFIG_DIRS"] = (root_.path() / "etc-xdg").string();
    env_["LC_ALL"] = "C.UTF-8";
    for (const char* name : {"firefox", "chromium"}) {
      const fs::path folder = InstallStub(std::string(name) + ".desktop", name);
      fs::remove(root_.path() / "data" / "applications" / (std::string(name) + ".desktop"));
      // xdg-utils read an Exec's program only unquoted.
      WriteFile(System() / (std::string(name) + ".desktop"),
                "[Desktop Entry]\nType=Application\nName=" + std::string(name) +
                    "\nExec=" + (folder / "stub-browser").string() +
                    " %u\nMimeType=text/html;x-scheme-handler/http;x-scheme-handler/https;\n");
    }
    ASSERT_EQ(Tool("update-desktop-database", {System().string()}).status, 0);
    ASSERT_EQ(Tool("xdg-settings", {"set", "default-web-browser", "firefox.desktop"}).status, 0);
  }

  fs::path System() const { return root_.path() / "system" / "applications"; }

  RunResult Tool(const std::string& name, const std::vector<std::string>& args) const {
    return RunProgram("/usr/bin/" + name, args, env_);
  }

  // What the desktop answers for web links, for quillbend:// links and for web pages.
  std::vector<std::string> Answers() const {
    std::vector<std::string> answers;
    for (const std::string type : {"x-scheme-handler/http", "x-scheme-handler/https",
                                   "x-scheme-handler/quillbend", "text/html"}) {
      const RunResult gio = Tool("gio", {"mime", type});
      answers.push_back("gio " + (gio.out.empty() ? gio.err : gio.out));
      answers.push_back("xdg-mime " + type + " " +
                        Tool("xdg-mime", {"query", "default", type}).out);
    }
    answers.push_back("xdg-settings " + Tool("xdg-settings", {"get", "default-web-browser"}).out);
    return answers;
  }

  // The files of the user's home, data and configuration folders outside the program's data
  // folder whose name or text holds the program's name or its host's.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> found;
    for (const char* top : {"home", "data", "config"}) {
      for (auto it = fs::recursive_directory_iterator(root_.path() / top);
           it != fs::recursive_directory_iterator(); ++it) {
        if (it->path() == AppData()) {
          it.disable_recursion_pending();
          continue;
        }
        const std::string name = Lower(it->path().filename().string());
        const std::string text = it->is_regular_file() ? Lower(ReadFile(it->path())) : "";
        for (const char* mark : {"quillbend", "harrowmint"}) {
          if (name.find(mark) != std::string::npos || text.find(mark) != std::string::npos) {
            found.push_back(it->path().string());
            break;
          }
        }
      }
    }
    return found;
  }
};

// Given an installed copy that registered itself at its first window start and that the user
// then made the default browser, uninstalling should leave nothing of it but the data folder,
// and web links should go to the browser the user had before.
TEST_F(UninstallE2eTest, LeavesNothingButTheDataFolderAndGivesTheDesktopBack) {
  const fs::path folder = root_.path() / "opt" / "quillbend";
  ASSERT_EQ(RunProgram(QuillbendProgram(), {"--install", folder.string()}, env_).status, 0);
  const fs::path program = folder / "quillbend";
  const std::vector<std::string> before = Answers();
  ASSERT_EQ(before.back(), "xdg-settings firefox.desktop\n");

  RunningProgram window(program.string(), {"--ui"}, env_);
  const auto windows = desktop_->WaitForMainWindows();
  ASSERT_EQ(windows.size(), 1u);
  ASSERT_TRUE(WaitUntil([&] { return SyncsEnded() == 1; })) << LogText();
  desktop_->X().RequestClose(windows.front());
  ASSERT_EQ(WaitOrKill(window).status, 0);
  const fs::path manifests[] = {Home() / ".mozilla/native-messaging-hosts" / kManifest,
                                root_.path() / "config/chromium/NativeMessagingHosts" / kManifest};
  for (const fs::path& manifest : manifests) {
    ASSERT_NE(ReadFile(manifest).find(program.string()), std::string::npos) << manifest;
  }
  ASSERT_EQ(Tool("xdg-settings", {"set", "default-web-browser", "quillbend.desktop"}).status, 0);
  ASSERT_EQ(Tool("xdg-settings", {"get", "default-web-browser"}).out, "quillbend.desktop\n");

  const RunResult uninstalled = RunProgram(program.string(), {"--uninstall"}, env_);

  EXPECT_EQ(uninstalled.status, 0) << uninstalled.err;
  const std::string entry = (root_.path() / "data/applications/quillbend.desktop").string();
  for (const std::string& line :
       {"Unregistered Quillbend as a browser: removed " + entry + " and its lines in " +
            (root_.path() / "config/mimeapps.list").string() + ".",
        "Removed " + manifests[0].string(), "Removed " + manifests[1].string(),
        "Removed " + (folder / "quillbend.install").string(),
        "Removed " + (folder / "quillbend-window").string(), "Removed " + program.string(),
        "Kept your data folder (rules, filters, settings and logs): " + AppData().string()}) {
    EXPECT_NE(uninstalled.out.find(line + "\n"), std::string::npos) << line << "\n---\n"
                                                                    << uninstalled.out;
  }
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
  EXPECT_EQ(Repo()->GetBrowsers().size(), 2u) << "the data folder stays";
  EXPECT_EQ(Answers(), before);
  const RunResult opened = Tool("xdg-open", {"https://example.org/after"});
  EXPECT_EQ(opened.status, 0) << opened.err;
  EXPECT_EQ(ReadFile(root_.path() / "programs/firefox/launches"), "https://example.org/after\n");

  // A copy that was never installed has only its registration to take away; here that is gone.
  const RunResult portable = RunProgram(QuillbendProgram(), {"--uninstall"}, env_);
  EXPECT_EQ(portable.status, 0) << portable.err;
  EXPECT_EQ(portable.out,
            "Quillbend was not registered as a browser.\n"
            "This copy was not installed; its files stay in " +
                fs::canonical(QuillbendProgram()).parent_path().string() +
                ".\n"
                "Kept your data folder (rules, filters, settings and logs): " +
                AppData().string() + "\n");
  EXPECT_TRUE(fs::exists(QuillbendProgram()));
}

}  // namespace
}  // namespace quillbend::fakes
