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

  // The first window start registers the program with the desktop and writes its manifests.
  void StartAndCloseTheWindow(const fs::path& program) {
    RunningProgram window(program.string(), {"--ui"}, env_);
    const auto windows = desktop_->WaitForMainWindows();
    ASSERT_EQ(windows.size(), 1u);
    ASSERT_TRUE(WaitUntil([&] { return SyncsEnded() == 1; })) << LogText();
    desktop_->X().RequestClose(windows.front());
    ASSERT_EQ(WaitOrKill(window).status, 0);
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

  ASSERT_NO_FATAL_FAILURE(StartAndCloseTheWindow(program));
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
        "Removed " + folder.string(),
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

// What the user did between the copy's first window start, which registered it, and uninstalling.
enum class Twist {
  kNone,
  // Deleted quillbend.desktop by hand.
  kEntryDeleted,
  // Gave mimeapps.list a line the desktop cannot read and deleted the data folder; a second
  // uninstall, from a copy that was never installed, follows once the line is gone.
  kListBroken,
  // Has an empty folder of a browser's own for native-messaging manifests.
  kEmptyManifestFolder,
};

struct UninstallRow {
  const char* name;
  // Where the copy is installed, below "opt".
  const char* folder;
  // The user's own symbolic link named "quillbend" lies beside the entry from the start.
  bool foreign_link;
  Twist twist;
  // Lines the (last) uninstall prints, with "{entry}", "{list}", "{link}", "{folder}", "{logs}"
  // standing for their paths.
  std::vector<std::string> lines;
  // Web links go back to the browser the user had, which the entry remembered.
  bool gives_back;
};

class UninstallRowTest : public UninstallE2eTest,
                         public ::testing::WithParamInterface<UninstallRow> {
 protected:
  fs::path Applications() const { return root_.path() / "data" / "applications"; }
  fs::path List() const { return root_.path() / "config" / "mimeapps.list"; }

  std::string Expand(std::string line, const fs::path& folder) const {
    const std::pair<std::string, std::string> paths[] = {
        {"{entry}", (Applications() / "quillbend.desktop").string()},
        {"{list}", List().string()},
        {"{link}", (Applications() / "quillbend").string()},
        {"{folder}", folder.string()},
        {"{logs}", (AppData() / "Logs").string()}};
    for (const auto& [mark, path] : paths) {
      for (auto at = line.find(mark); at != std::string::npos; at = line.find(mark)) {
        line.replace(at, mark.size(), path);
      }
    }
    return line;
  }
};

// Given an installed copy that registered itself at its first window start and that the user
// made the default browser, uninstalling should take Quillbend's lines out of mimeapps.list
// whatever became of its entry (finishing the job when run again after a failure), remove
// only what is Quillbend's and say so, one line each, and leave the desktop answering with a
// browser of the user's.
TEST_P(UninstallRowTest, TakesAwayWhatIsQuillbendsAndSaysSo) {
  const UninstallRow& row = GetParam();
  const fs::path folder = root_.path() / "opt" / row.folder;
  const fs::path program = folder / "quillbend";
  const fs::path link = Applications() / "quillbend";
  const fs::path helper = Home() / "mytools" / "helper";
  ASSERT_EQ(RunProgram(QuillbendProgram(), {"--install", folder.string()}, env_).status, 0);
  const std::vector<std::string> before = Answers();
  if (row.foreign_link) {
    WriteFile(helper, "#!/bin/sh\nexit 0\n");
    ::chmod(helper.c_str(), 0755);
    fs::create_directories(Applications());
    fs::create_symlink(helper, link);
  }

  ASSERT_NO_FATAL_FAILURE(StartAndCloseTheWindow(program));
  const bool quoted = row.foreign_link && row.folder == std::string("Quill bend");
  if (quoted) {
    // xdg-utils cannot start a quoted program; the desktop's own settings choose it through GLib.
    for (const char* type : {"text/html", "x-scheme-handler/http", "x-scheme-handler/https"}) {
      ASSERT_EQ(Tool("gio", {"mime", type, "quillbend.desktop"}).status, 0);
    }
    ASSERT_EQ(Tool("gio", {"mime", "x-scheme-handler/https"})
                  .out.find("Default application for "
                            "“x-scheme-handler/https”: "
                            "quillbend.desktop"),
              0u);
  } else {
    ASSERT_EQ(Tool("xdg-settings", {"set", "default-web-browser", "quillbend.desktop"}).status, 0);
    ASSERT_EQ(Tool("xdg-settings", {"get", "default-web-browser"}).out, "quillbend.desktop\n");
  }
  if (row.foreign_link) {
    EXPECT_EQ(fs::read_symlink(link), helper) << "registering leaves the user's link";
    const std::string entry = ReadFile(Applications() / "quillbend.desktop");
    const std::string exec =
        quoted ? "Exec=\"" + program.string() + "\" %u\n" : "Exec=" + program.string() + " %u\n";
    EXPECT_NE(entry.find(exec), std::string::npos) << entry;
    EXPECT_NE(Tool("gio", {"mime", "x-scheme-handler/quillbend"}).out.find("quillbend.desktop"),
              std::string::npos)
        << "the desktop starts the program that Exec names";
  }
  const fs::path manifests = root_.path() / "config" / "google-chrome" / "NativeMessagingHosts";
  std::string broken_line = "this line is no entry\n";
  switch (row.twist) {
    case Twist::kNone:
      break;
    case Twist::kEntryDeleted:
      ASSERT_TRUE(fs::remove(Applications() / "quillbend.desktop"));
      break;
    case Twist::kListBroken: {
      WriteFile(List(), ReadFile(List()) + broken_line);
      repo_.reset();
      fs::remove_all(AppData());
      const RunResult failed = RunProgram(program.string(), {"--uninstall"}, env_);
      EXPECT_EQ(failed.status, 1) << failed.out;
      EXPECT_NE(failed.err.find("Could not unregister Quillbend as a browser"), std::string::npos)
          << failed.err;
      EXPECT_TRUE(fs::exists(Applications() / "quillbend.desktop"))
          << "the entry that remembers the browser stays for the next run";
      const std::string logs = (AppData() / "Logs").string();
      EXPECT_TRUE(
          failed.out.ends_with("There was no data folder; this run's log is in " + logs + "\n"))
          << failed.out;
      std::string text = ReadFile(List());
      text.erase(text.find(broken_line), broken_line.size());
      WriteFile(List(), text);
      break;
    }
    case Twist::kEmptyManifestFolder:
      fs::create_directories(manifests);
      break;
  }

  const RunResult uninstalled =
      RunProgram(row.twist == Twist::kListBroken ? QuillbendProgram() : program.string(),
                 {"--uninstall"}, env_);

  EXPECT_EQ(uninstalled.status, 0) << uninstalled.err;
  for (const std::string& line : row.lines) {
    EXPECT_NE(uninstalled.out.find(Expand(line, folder) + "\n"), std::string::npos)
        << Expand(line, folder) << "\n---\n"
        << uninstalled.out;
  }
  EXPECT_FALSE(fs::exists(folder));
  std::vector<std::string> kept;
  if (row.foreign_link) {
    EXPECT_EQ(fs::read_symlink(link), helper) << "uninstalling leaves the user's link";
    EXPECT_EQ(uninstalled.out.find(link.string() + "\n"), std::string::npos) << uninstalled.out;
    kept.push_back(link.string());
  }
  EXPECT_EQ(Leftovers(), kept);
  if (row.twist == Twist::kEmptyManifestFolder) {
    EXPECT_TRUE(fs::is_directory(manifests)) << "a folder it never wrote into stays";
  }
  const std::vector<std::string> after = Answers();
  if (row.gives_back) {
    EXPECT_EQ(after, before);
  } else {
    for (const std::string& answer : after) {
      EXPECT_EQ(answer.find("quillbend.desktop"), std::string::npos) << answer;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, UninstallRowTest,
    ::testing::Values(
        UninstallRow{"EntryMissingWithTheLinesPresent",
                     "Quill bend",
                     false,
                     Twist::kEntryDeleted,
                     {"Quillbend was no longer registered as a browser: removed its lines in "
                      "{list}.",
                      "Removed {link}", "Removed {folder}"},
                     false},
        UninstallRow{"FailedRunThenASecondRun",
                     "quillbend",
                     false,
                     Twist::kListBroken,
                     {"Unregistered Quillbend as a browser: removed {entry} and its lines in "
                      "{list}."},
                     true},
        UninstallRow{"ForeignLinkAtUninstall",
                     "quillbend",
                     true,
                     Twist::kNone,
                     {"Unregistered Quillbend as a browser: removed {entry} and its lines in "
                      "{list}.",
                      "Removed {folder}"},
                     true},
        UninstallRow{"ForeignLinkAtRegister",
                     "Quill bend",
                     true,
                     Twist::kNone,
                     {"Unregistered Quillbend as a browser: removed {entry} and its lines in "
                      "{list}.",
                      "Removed {folder}"},
                     true},
        UninstallRow{"EmptyForeignManifestFolder",
                     "quillbend",
                     false,
                     Twist::kEmptyManifestFolder,
                     {"Removed {folder}"},
                     true}),
    [](const ::testing::TestParamInfo<UninstallRow>& row) { return row.param.name; });

}  // namespace
}  // namespace quillbend::fakes
