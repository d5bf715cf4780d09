// The window's rules and filters tabs and its URL test bar, driven with clicks and keys as a
// user drives them, on a display of the test's own: what is typed into a row stays in that row,
// the move and delete buttons act on the row that is highlighted for as long as it is, a delete
// leaves nothing selected, and the launch button names the browser that pressing it starts.
// What the window draws is read from its scene dump, what it stores with a fresh read of the
// database, and what it launches from the stub browsers' records.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "application/services/system_sync_service.h"
#include "e2e/linux/window_session.h"
#include "e2e/linux/x11_clipboard.h"

namespace quillbend::fakes {
namespace {

using domain::BrowserType;
using domain::PatternType;
using domain::RuleType;

constexpr auto kSoon = std::chrono::seconds(10);

// Given a machine whose browsers, catch-all rule and sample filters are stored as the window's
// start-up sync would store them (so that the sync finds nothing to change), we should see the
// window act on the rows the user works on.
class WindowListsE2eTest : public WindowE2eTest {
 protected:
  void AddRule(int priority, const std::string& pattern, const PatternType& type,
               const domain::Browser& browser) {
    EXPECT_TRUE(Repo()->Add(std::make_shared<domain::Rule>(
        0, priority, pattern, type, RuleType::Url, browser.Id(), std::nullopt)));
  }

  // Starts the window and waits until it shows `rows` rules.
  void Start(std::size_t rows) {
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    ASSERT_TRUE(WaitUntil([&] { return InList(ReadScene(), "patternBox").size() == rows; }))
        << SceneFile();
  }

  // The index of the row (among `rows`) that the selection mark lies on; nothing when none is
  // drawn.
  static std::optional<std::size_t> MarkedRow(const Scene& scene,
                                              const std::vector<SceneItem>& rows) {
    for (const SceneItem& mark : scene.Named("selectionMark")) {
      for (std::size_t i = 0; i < rows.size(); ++i) {
        const double middle = rows[i].y + rows[i].h / 2;
        if (mark.y <= middle && middle <= mark.y + mark.h) return i;
      }
    }
    return std::nullopt;
  }
  // Whether the selection mark comes to lie on row `row` of the items called `name`.
  bool WaitForMarkedRow(const std::string& name, std::size_t row) const {
    return WaitUntil(
        [&] {
          const Scene scene = ReadScene();
          return MarkedRow(scene, InList(scene, name)) == std::optional<std::size_t>(row);
        },
        kSoon);
  }
  // The text of the item called `name` that has the keyboard; nothing when none has it.
  static std::optional<std::string> Focused(const Scene& scene, const std::string& name) {
    const auto found =
        scene.Find([&](const SceneItem& item) { return item.focus && item.name == name; });
    if (found.empty()) return std::nullopt;
    return found.back().text;
  }
  // Whether the move and delete buttons are drawn, each once, and all disabled: the state of a
  // list where nothing is selected.
  static bool NoSelectionButtons(const Scene& scene) {
    for (const char* name : {"promoteButton", "demoteButton", "deleteButton"}) {
      const auto buttons = scene.Named(name);
      if (buttons.size() != 1 || buttons[0].enabled) return false;
    }
    return true;
  }

  // The pattern of each stored rule, highest priority first.
  std::vector<std::string> StoredPatterns() {
    auto rules = Repo()->GetRules();
    std::stable_sort(rules.begin(), rules.end(),
                     [](const auto& a, const auto& b) { return a->Priority() > b->Priority(); });
    std::vector<std::string> patterns;
    for (const auto& rule : rules) patterns.push_back(rule->Pattern());
    return patterns;
  }

  // Replaces the test box's text with `text`.
  void EnterUrl(const std::string& text) {
    ClickNamed("urlBox");
    Key("ctrl+a");
    Key("BackSpace");
    if (!text.empty()) Type(text);
  }
};

TEST_F(WindowListsE2eTest, TypingStaysInItsRuleAndTheButtonsActOnTheHighlightedRule) {
  const auto chromium = AddInstalledBrowser("chromium", BrowserType::Chromium);
  AddRule(3, "one.test", PatternType::Contains(), *chromium);
  AddRule(2, "two.test", PatternType::Contains(), *chromium);
  AddRule(1, "three.test", PatternType::Contains(), *chromium);
  ASSERT_TRUE(Repo()->Add(domain::Rule::CatchAll(*chromium)));
  Start(4);
  ASSERT_EQ(Texts(InList(ReadScene(), "patternBox")),
            (std::vector<std::string>{"one.test", "two.test", "three.test", ".*"}));

  // The test box is empty. Empty the top rule, then type at the end of the second.
  ClickAtEnd(InList(ReadScene(), "patternBox")[0]);
  Key("ctrl+a");
  Key("BackSpace");
  ASSERT_TRUE(WaitUntil([&] { return StoredPatterns()[0].empty(); }, kSoon));
  ClickAtEnd(InList(ReadScene(), "patternBox")[1]);
  Type("xyz");
  EXPECT_TRUE(WaitUntil([&] { return StoredPatterns()[1] == "two.testxyz"; }, kSoon))
      << ::testing::PrintToString(StoredPatterns());
  EXPECT_EQ(StoredPatterns()[0], "");
  // The keyboard stayed in the box typed in, and its row stayed highlighted.
  EXPECT_TRUE(WaitUntil(
      [&] {
        const Scene scene = ReadScene();
        const auto boxes = InList(scene, "patternBox");
        return Texts(boxes) == StoredPatterns() && Focused(scene, "patternBox") == "two.testxyz" &&
               MarkedRow(scene, boxes) == std::optional<std::size_t>(1);
      },
      kSoon))
      << SceneFile();

  // Typing in the test box highlights the rule it matches, wherever the highlight was.
  ClickAtEnd(InList(ReadScene(), "patternBox")[2]);
  EXPECT_TRUE(WaitForMarkedRow("patternBox", 2)) << SceneFile();
  EnterUrl("https://two.testxyz/");
  EXPECT_TRUE(WaitForMarkedRow("patternBox", 1)) << SceneFile();
  // With that text in the box, type the top rule's pattern again.
  ClickAtEnd(InList(ReadScene(), "patternBox")[0]);
  Type("one.test");
  EXPECT_TRUE(WaitUntil([&] { return StoredPatterns()[0] == "one.test"; }, kSoon))
      << ::testing::PrintToString(StoredPatterns());
  EXPECT_EQ(StoredPatterns(),
            (std::vector<std::string>{"one.test", "two.testxyz", "three.test", ".*"}));
  EXPECT_TRUE(WaitUntil(
      [&] {
        const Scene scene = ReadScene();
        const auto boxes = InList(scene, "patternBox");
        return Texts(boxes) == StoredPatterns() && Focused(scene, "patternBox") == "one.test" &&
               MarkedRow(scene, boxes) == std::optional<std::size_t>(0);
      },
      kSoon))
      << SceneFile();

  // With the test box empty again, pick the third rule and move it: up twice, then down. (The
  // rows are read again, so that this part tells its own story after a failure above.)
  EnterUrl("");
  std::vector<std::string> order = Texts(InList(ReadScene(), "patternBox"));
  ASSERT_EQ(order.size(), 4u);
  std::size_t at = 2;
  ClickAtEnd(InList(ReadScene(), "patternBox")[at]);
  for (const auto& [button, up] :
       {std::pair{"promoteButton", true}, {"promoteButton", true}, {"demoteButton", false}}) {
    const std::size_t to = up ? at - 1 : at + 1;
    std::swap(order[at], order[to]);
    at = to;
    ClickNamed(button);
    EXPECT_TRUE(WaitUntil(
        [&] {
          const Scene scene = ReadScene();
          const auto boxes = InList(scene, "patternBox");
          return StoredPatterns() == order && Texts(boxes) == order &&
                 MarkedRow(scene, boxes) == std::optional<std::size_t>(at);
        },
        kSoon))
        << button << " to " << ::testing::PrintToString(order) << "; stored "
        << ::testing::PrintToString(StoredPatterns()) << "; " << SceneFile();
  }

  // Delete takes the highlighted rule; then nothing is selected and the buttons show it.
  order.erase(order.begin() + static_cast<std::ptrdiff_t>(at));
  ClickNamed("deleteButton");
  EXPECT_TRUE(WaitUntil(
      [&] {
        const Scene scene = ReadScene();
        const auto boxes = InList(scene, "patternBox");
        return StoredPatterns() == order && Texts(boxes) == order && !MarkedRow(scene, boxes) &&
               NoSelectionButtons(scene);
      },
      kSoon))
      << "stored " << ::testing::PrintToString(StoredPatterns()) << "; " << SceneFile();

  const RunResult run = CloseWindow();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err.find("qrc:/"), std::string::npos) << "a fault in the window's QML:\n"
                                                      << run.err;
}

// A rename in the apps tab reloads the rules, whose rows are then new: the selected rule is no
// longer marked, and the move and delete buttons go off with it, so that nothing seems ready to
// act on a row that is not there.
TEST_F(WindowListsE2eTest, AReloadThatDropsTheSelectionTurnsItsButtonsOff) {
  const auto chromium = AddInstalledBrowser("chromium", BrowserType::Chromium);
  AddRule(2, "one.test", PatternType::Contains(), *chromium);
  AddRule(1, "two.test", PatternType::Contains(), *chromium);
  ASSERT_TRUE(Repo()->Add(domain::Rule::CatchAll(*chromium)));
  Start(3);
  const std::vector<std::string> order = StoredPatterns();

  ClickAtEnd(InList(ReadScene(), "patternBox")[1]);
  ASSERT_TRUE(WaitForMarkedRow("patternBox", 1)) << SceneFile();
  ASSERT_TRUE(WaitForNamed("deleteButton", [](const SceneItem& b) { return b.enabled; }))
      << SceneFile();

  ClickNamed("appsTab");
  ASSERT_TRUE(WaitUntil([&] { return InList(ReadScene(), "nameBox").size() == 1; }, kSoon))
      << SceneFile();
  const auto names = InList(Settled(), "nameBox");
  ASSERT_EQ(names.size(), 1u) << SceneFile();
  Click(names[0]);
  Key("End");
  Type("x");
  std::vector<std::string> apps;
  ASSERT_TRUE(WaitUntil(
      [&] {
        apps.clear();
        for (const auto& app : Repo()->GetBrowsers()) apps.push_back(app->CosmeticName());
        return apps == std::vector<std::string>{chromium->CosmeticName() + "x"};
      },
      kSoon))
      << "stored apps " << ::testing::PrintToString(apps) << "; " << SceneFile();

  ClickNamed("rulesTab");
  EXPECT_TRUE(WaitUntil(
      [&] {
        const Scene scene = ReadScene();
        const auto boxes = InList(scene, "patternBox");
        return Texts(boxes) == order && !MarkedRow(scene, boxes) && NoSelectionButtons(scene);
      },
      kSoon))
      << "a button is still on with no row marked: " << SceneFile();
  ClickNamed("deleteButton");
  const Scene after = Settled();
  EXPECT_EQ(Texts(InList(after, "patternBox")), order);
  EXPECT_EQ(StoredPatterns(), order);

  const RunResult run = CloseWindow();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err.find("qrc:/"), std::string::npos) << "a fault in the window's QML:\n"
                                                      << run.err;
}

// A line pasted with its line break over a rule's pattern is stored as the one line the box
// shows; Ctrl+Z then brings back the pattern before the paste, shown and stored.
TEST_F(WindowListsE2eTest, UndoTakesBackAPasteWhoseLineBreakWasRemoved) {
  const auto chromium = AddInstalledBrowser("chromium", BrowserType::Chromium);
  AddRule(1, "one.test", PatternType::Contains(), *chromium);
  ASSERT_TRUE(Repo()->Add(domain::Rule::CatchAll(*chromium)));
  X11Clipboard clipboard(desktop_->Display());
  ASSERT_TRUE(clipboard.Connected());
  Start(2);
  const auto shown_and_stored = [&](const std::string& pattern) {
    return WaitUntil(
        [&] {
          const auto shown = Texts(InList(ReadScene(), "patternBox"));
          return !shown.empty() && shown[0] == pattern && StoredPatterns()[0] == pattern;
        },
        kSoon);
  };

  clipboard.Copy("pasted.test\n");
  ClickAtEnd(InList(ReadScene(), "patternBox")[0]);
  Key("ctrl+a");
  Key("ctrl+v");
  ASSERT_TRUE(shown_and_stored("pasted.test"))
      << "stored " << StoredPatterns()[0] << "; " << SceneFile();
  Key("ctrl+z");
  EXPECT_TRUE(shown_and_stored("one.test"))
      << "stored " << StoredPatterns()[0] << "; " << SceneFile();

  const RunResult run = CloseWindow();
  EXPECT_EQ(run.status, 0);
}

TEST_F(WindowListsE2eTest, LaunchButtonNamesTheBrowserThatPressingItStarts) {
  const auto chromium = AddInstalledBrowser("chromium", BrowserType::Chromium);
  const auto firefox = AddInstalledBrowser("firefox", BrowserType::Firefox);
  AddRule(1, "*firefox.test*", PatternType::Glob(), *firefox);
  ASSERT_TRUE(Repo()->Add(domain::Rule::CatchAll(*chromium)));
  for (const auto& filter : application::SystemSyncService::SampleFilters()) {
    Repo()->Add(filter);
  }
  Start(2);

  const std::string wrapped_firefox =
      "https://eur01.safelinks.protection.outlook.com/?url=https%3A%2F%2Fwww%2Efirefox%2Etest%2Fa"
      "&data=1";
  const std::string wrapped_other =
      "https://eur01.safelinks.protection.outlook.com/?url=https%3A%2F%2Fexample%2Eorg%2Fb"
      "&data=firefox.test";
  struct Case {
    std::string text;
    std::string browser;  // the one a launch starts and the button names
    std::string opened;   // the URL it is started with
  };
  // The launches so far, of both stubs: a new line is the launch of the latest text.
  std::vector<std::string> seen;
  const auto launches = [&] {
    std::vector<std::string> all;
    for (const auto& [name, folder] : {std::pair{"Chromium", "chromium"}, {"Firefox", "firefox"}}) {
      const std::string text = ReadFile(root_.path() / "programs" / folder / "launches");
      std::size_t start = 0;
      while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        all.push_back(std::string(name) + " " + line.substr(line.rfind('|') + 1));
        if (end == std::string::npos) break;
        start = end + 1;
      }
    }
    return all;
  };
  const auto check = [&](const Case& c) {
    SCOPED_TRACE(c.text);
    EnterUrl(c.text);
    ASSERT_TRUE(WaitUntil(
        [&] {
          const auto buttons = ReadScene().Named("launchButton");
          return !buttons.empty() && buttons[0].enabled;
        },
        kSoon));
    Key("Return");
    std::vector<std::string> now;
    ASSERT_TRUE(WaitUntil([&] { return (now = launches()).size() == seen.size() + 1; }, kSoon))
        << LogText();
    std::string started;
    for (const std::string& line : now) {
      if (std::find(seen.begin(), seen.end(), line) == seen.end()) started = line;
    }
    seen = now;
    EXPECT_EQ(started, c.browser + " " + c.opened);
    // The match of the text ends with its browser on the button, the one that was started.
    std::string named;
    EXPECT_TRUE(WaitUntil(
        [&] {
          const auto names = ReadScene().Named("browserName");
          named = names.empty() ? "" : names[0].text;
          return named == c.browser;
        },
        kSoon))
        << "the button names " << named;
  };

  // The sample Outlook filter on: the text is cleaned and unwrapped before it is matched. The
  // last text stays in the box for what follows.
  for (const Case& c :
       {Case{"https://www.firefox.test/c", "Firefox", "https://www.firefox.test/c"},
        Case{"quillbend://https//example.org/d", "Chromium", "https://example.org/d"},
        Case{wrapped_other, "Chromium", "https://example.org/b"},
        Case{wrapped_firefox, "Firefox", "https://www.firefox.test/a"}}) {
    check(c);
  }

  // Switched off in the filters tab, the filter changes nothing: the button follows at once.
  ClickNamed("filtersTab");
  ASSERT_TRUE(WaitUntil([&] { return InList(ReadScene(), "enabledBox").size() == 2; }, kSoon));
  Click(InList(ReadScene(), "enabledBox")[1]);  // Outlook, the second sample
  ASSERT_TRUE(WaitUntil([&] { return !Repo()->GetFilters()[1]->IsEnabled(); }, kSoon));
  EXPECT_TRUE(WaitUntil(
      [&] {
        const auto names = ReadScene().Named("browserName");
        return !names.empty() && names[0].text == "Chromium";
      },
      kSoon))
      << "the button still names the browser of the filtered text";
  for (const Case& c : {Case{wrapped_firefox, "Chromium", wrapped_firefox},
                        Case{wrapped_other, "Firefox", wrapped_other}}) {
    check(c);
  }

  // Deleting the highlighted filter leaves nothing selected, and the buttons show it.
  ClickAtEnd(InList(ReadScene(), "nameBox")[0]);
  ASSERT_TRUE(WaitForMarkedRow("nameBox", 0)) << SceneFile();
  ClickNamed("deleteButton");
  EXPECT_TRUE(WaitUntil(
      [&] {
        const Scene scene = ReadScene();
        const auto boxes = InList(scene, "nameBox");
        return Repo()->GetFilters().size() == 1 &&
               Texts(boxes) == std::vector<std::string>{"Outlook"} && !MarkedRow(scene, boxes) &&
               NoSelectionButtons(scene);
      },
      kSoon))
      << SceneFile();

  const RunResult run = CloseWindow();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err.find("qrc:/"), std::string::npos) << "a fault in the window's QML:\n"
                                                      << run.err;
}

}  // namespace
}  // namespace quillbend::fakes
