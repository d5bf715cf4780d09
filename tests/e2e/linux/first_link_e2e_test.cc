// The first links on a new data folder, before any window has run: the program syncs the
// installed browsers itself, gives the catch-all rule to the browser the desktop opened web
// links with, and opens each link there, also when many arrive at once. The window's first
// start gives the catch-all rule to that browser too.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "e2e/linux/e2e_fixture.h"
#include "e2e/linux/window_session.h"

namespace quillbend::fakes {
namespace {

namespace fs = std::filesystem;

constexpr char kSyncLine[] = "No browser or rule is stored yet: syncing with the system first";

// Two stub browsers installed as desktop entries, the second of them made the default web
// browser with xdg-settings, as a user's desktop has them.
class Desktop {
 public:
  explicit Desktop(fs::path root) : root_(std::move(root)) {}

  // False (with the reason) when xdg-settings is missing or did not set the default.
  ::testing::AssertionResult SetUp(const std::map<std::string, std::string>& env) {
    if (!fs::exists("/usr/bin/xdg-settings")) {
      return ::testing::AssertionFailure() << "xdg-settings is not installed";
    }
    Install("a-chromium.desktop", "chromium");
    Install("b-firefox.desktop", "firefox");
    const RunResult set = RunProgram("/usr/bin/xdg-settings",
                                     {"set", "default-web-browser", "b-firefox.desktop"}, env);
    mimeapps_ = ReadFile(root_ / "config" / "mimeapps.list");
    if (set.status != 0 ||
        mimeapps_.find("x-scheme-handler/https=b-firefox.desktop") == std::string::npos) {
      return ::testing::AssertionFailure() << set.err << mimeapps_;
    }
    return ::testing::AssertionSuccess();
  }

  fs::path Program(const std::string& folder) const {
    return root_ / "programs" / folder / "stub-browser";
  }
  // Each start's arguments of the stub in `folder`, one line each.
  std::vector<std::string> Launches(const std::string& folder) const {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(Program(folder).parent_path() / "launches"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // mimeapps.list as xdg-settings left it.
  const std::string& MimeApps() const { return mimeapps_; }

 private:
  // A stub browser in "programs/<folder>" (the folder types it) that appends its arguments to
  // its "launches", with a desktop entry for web links (its program unquoted: xdg-settings
  // reads no other).
  void Install(const std::string& desktop_id, const std::string& folder) {
    const fs::path program = Program(folder);
    WriteFile(program, "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" +
                           (program.parent_path() / "launches").string() + "'\nexit 0\n");
    ::chmod(program.c_str(), 0755);
    WriteFile(root_ / "data" / "applications" / desktop_id,
              "[Desktop Entry]\nType=Application\nName=Stub " + folder +
                  "\nExec=" + program.string() +
                  " %u\nMimeType=text/html;x-scheme-handler/http;x-scheme-handler/https;\n");
  }

  fs::path root_;
  std::string mimeapps_;
};

// Each stored rule's pattern and its browser's command.
std::vector<std::pair<std::string, std::string>> RulesAndCommands(
    infrastructure::SqliteRepo& repo) {
  std::map<std::string, std::string> commands;
  for (const auto& b : repo.GetBrowsers()) commands[b->Id()] = b->Command();
  std::vector<std::pair<std::string, std::string>> rules;
  for (const auto& r : repo.GetRules()) {
    rules.emplace_back(r->Pattern(), commands[r->BrowserId().value_or("")]);
  }
  return rules;
}

// Given that desktop and an empty data folder, we should see where first links go.
class FirstLinkE2eTest : public E2eTest {
 protected:
  void SetUp() override { ASSERT_TRUE(desktop_.SetUp(env_)); }

  std::size_t SyncsLogged() const {
    const std::string log = LogText();
    std::size_t n = 0;
    for (auto at = log.find(kSyncLine); at != std::string::npos; at = log.find(kSyncLine, at + 1))
      ++n;
    return n;
  }
  std::vector<std::pair<std::string, std::string>> CatchAllToFirefox() const {
    return {{".*", desktop_.Program("firefox").string()}};
  }

  Desktop desktop_{root_.path()};
};

TEST_F(FirstLinkE2eTest, TheFirstLinkOpensInTheDesktopsBrowserAndLaterLinksDoNotSync) {
  const RunResult first = Run({"https://example.com/first"});

  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(desktop_.Launches("firefox"), std::vector<std::string>{"https://example.com/first"})
      << LogText();
  EXPECT_EQ(desktop_.Launches("chromium"), std::vector<std::string>{});
  EXPECT_EQ(Repo()->GetBrowsers().size(), 2u);
  EXPECT_EQ(RulesAndCommands(*Repo()), CatchAllToFirefox());
  EXPECT_EQ(Repo()->GetFilters().size(), 2u);
  // Registration stays with the window: nothing of the desktop's was changed.
  EXPECT_FALSE(Repo()->GetConfig("LastAskedToBeDefaultBrowser").has_value());
  EXPECT_FALSE(fs::exists(root_.path() / "data" / "applications" / "quillbend.desktop"));
  EXPECT_EQ(ReadFile(root_.path() / "config" / "mimeapps.list"), desktop_.MimeApps());
  EXPECT_EQ(LogText().find("[ERR]"), std::string::npos) << LogText();

  const RunResult second = Run({"https://example.com/second"});

  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(desktop_.Launches("firefox"),
            (std::vector<std::string>{"https://example.com/first", "https://example.com/second"}));
  EXPECT_EQ(SyncsLogged(), 1u) << LogText();
}

TEST_F(FirstLinkE2eTest, ManyFirstLinksAtOnceEachOpenOnceWithOneCatchAllRule) {
  constexpr int kLinks = 30;
  std::vector<std::unique_ptr<RunningProgram>> running;
  std::set<std::string> expected;
  for (int i = 0; i < kLinks; ++i) {
    const std::string url = "https://example.com/" + std::to_string(i);
    expected.insert(url);
    running.push_back(
        std::make_unique<RunningProgram>(QuillbendProgram(), std::vector<std::string>{url}, env_));
  }
  for (auto& r : running) EXPECT_EQ(r->Wait().status, 0) << r->Wait().err;

  const std::vector<std::string> launches = desktop_.Launches("firefox");
  EXPECT_EQ(launches.size(), static_cast<std::size_t>(kLinks));
  EXPECT_EQ(std::set<std::string>(launches.begin(), launches.end()), expected);
  EXPECT_EQ(desktop_.Launches("chromium"), std::vector<std::string>{});
  EXPECT_EQ(Repo()->GetBrowsers().size(), 2u);
  EXPECT_EQ(RulesAndCommands(*Repo()), CatchAllToFirefox());
  EXPECT_EQ(Repo()->GetFilters().size(), 2u);
  EXPECT_EQ(LogText().find("[ERR]"), std::string::npos) << LogText();
}

// Given the same desktop, the window's first start should give the catch-all rule to the
// desktop's browser as well, and registering should leave web links with it.
class FirstWindowStartE2eTest : public WindowE2eTest {
 protected:
  void SetUp() override {
    WindowE2eTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(desktop_.SetUp(env_));
  }
  Desktop desktop_{root_.path()};
};

TEST_F(FirstWindowStartE2eTest, CatchAllRuleNamesTheDesktopsBrowser) {
  RunWindow();

  EXPECT_EQ(RulesAndCommands(*Repo()), (std::vector<std::pair<std::string, std::string>>{
                                           {".*", desktop_.Program("firefox").string()}}));
  const RunResult link = Run({"https://example.com/after-the-window"});
  EXPECT_EQ(link.status, 0) << link.err;
  EXPECT_EQ(desktop_.Launches("firefox"),
            std::vector<std::string>{"https://example.com/after-the-window"});
  EXPECT_EQ(desktop_.Launches("chromium"), std::vector<std::string>{});
}

}  // namespace
}  // namespace quillbend::fakes
