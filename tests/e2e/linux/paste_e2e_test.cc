// Pasting into the real window's one-line text boxes, and its URL test bar, on a display of the
// test's own: a pasted line break (a line copied from a terminal, CRLF, two lines) is not kept,
// so what is stored and what the launch button names follow the one line the box shows. The
// test bar names no app for a link that a launch refuses, and a broken filter is logged once,
// not at every keystroke. What the window draws is read from its scene dump, what it stores
// with a fresh read of the database.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "e2e/linux/window_session.h"
#include "e2e/linux/x11_clipboard.h"

namespace quillbend::fakes {
namespace {

using domain::PatternType;
using domain::RuleType;

constexpr auto kSoon = std::chrono::seconds(10);

class PasteE2eTest : public WindowE2eTest {
 protected:
  void SetUp() override {
    WindowE2eTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The machine's own desktop entries and settings stay out of sight.
    env_["XDG_DATA_DIRS"] = (root_.path() / "no-system-data").string();
    env_["XDG_CONFIG_DIRS"] = (root_.path() / "no-system-config").string();
    // Apps of the user's own, which the start-up sync keeps: "Mine" for the rules under test,
    // "Other" for every other link.
    mine_ = AddApp("Mine", "/bin/true");
    other_ = AddApp("Other", "/bin/false");
    ASSERT_TRUE(Repo()->Add(domain::Rule::CatchAll(*other_)));
  }

  domain::BrowserPtr AddApp(const std::string& name, const std::string& command) {
    auto app = std::make_shared<domain::Browser>(name, domain::BrowserType::Custom, command);
    EXPECT_TRUE(Repo()->Add(app));
    return app;
  }
  void AddRule(int priority, const std::string& pattern) {
    EXPECT_TRUE(Repo()->Add(std::make_shared<domain::Rule>(
        0, priority, pattern, PatternType::Contains(), RuleType::Url, mine_->Id(), std::nullopt)));
  }

  // Replaces the text of `box` with the clipboard's, as a user does with the keyboard, once the
  // click has given the box the keyboard.
  void PasteOver(const SceneItem& box) {
    Click(box);
    ASSERT_TRUE(WaitForNamed(
        box.name,
        [&](const SceneItem& item) { return item.focus && item.x == box.x && item.y == box.y; }))
        << "the click did not give the " << box.name << " the keyboard: " << SceneFile();
    Key("ctrl+a");
    Key("ctrl+v");
  }
  // Shows the tab `tab` and waits until the window has laid it out: the first scene that shows
  // a tab's rows may place them before the window has given them their room.
  void ShowTab(const std::string& tab) {
    ASSERT_NO_FATAL_FAILURE(ClickNamed(tab));
    ASSERT_TRUE(
        WaitForNamed(tab, [](const SceneItem& item) { return item.raw.value("checked", false); }))
        << tab << " is not shown: " << SceneFile();
    Settled();
  }
  // Replaces the test box's text with `text`, typed.
  void EnterUrl(const std::string& text) {
    ClickNamed("urlBox");
    Key("ctrl+a");
    Key("BackSpace");
    Type(text);
  }
  // The app the launch button names, once it names `name` (empty: none, and disabled); what it
  // names at the end of the wait.
  std::string WaitForButton(const std::string& name) {
    std::string named;
    WaitUntil(
        [&] {
          const Scene scene = ReadScene();
          const auto names = scene.Named("browserName");
          const auto buttons = scene.Named("launchButton");
          named = names.empty() ? "" : names[0].text;
          return named == name && !buttons.empty() && buttons[0].enabled == !name.empty();
        },
        kSoon);
    return named;
  }

  domain::BrowserPtr mine_;
  domain::BrowserPtr other_;
};

// One line copied three ways, into a rule's pattern, a filter's find text and a new app's
// command: each box shows one line, the database holds that line, and the launch button names
// the app that line routes to.
TEST_F(PasteE2eTest, APastedLineBreakIsNotKept) {
  AddRule(10, "rule.placeholder");
  AddRule(5, "mine.test");  // where the filter below sends its links
  Repo()->Add(std::make_shared<domain::Filter>(0, 0, true, "To mine", "find.placeholder",
                                               PatternType::Contains(), "mine.test"));
  X11Clipboard clipboard(desktop_->Display());
  ASSERT_TRUE(clipboard.Connected());
  ASSERT_NO_FATAL_FAILURE(OpenWindow());

  struct Shape {
    const char* name;
    // The text copied for the line `head` + `tail`.
    std::string (*copied)(const std::string& head, const std::string& tail);
  };
  const Shape shapes[] = {
      {"a trailing LF", [](const std::string& h, const std::string& t) { return h + t + "\n"; }},
      {"a trailing CRLF",
       [](const std::string& h, const std::string& t) { return h + t + "\r\n"; }},
      {"two lines", [](const std::string& h, const std::string& t) { return h + "\n" + t; }},
  };
  struct Field {
    const char* tab;
    std::string placeholder;  // the text its box shows at first
    // The text of the one stored row the box belongs to.
    std::function<std::optional<std::string>()> stored;
  };
  const auto rule_stored = [this]() -> std::optional<std::string> {
    for (const auto& r : Repo()->GetRules()) {
      if (r->Priority() == 10) return r->Pattern();
    }
    return std::nullopt;
  };
  const auto find_stored = [this]() -> std::optional<std::string> {
    for (const auto& f : Repo()->GetFilters()) {
      if (f->Name() == "To mine") return f->Pattern();
    }
    return std::nullopt;
  };

  // A rule's pattern, then a filter's find text: the box shows the line, the database holds it,
  // and a link holding it opens in Mine (by the rule, or by the filter rewriting it to
  // mine.test), not in Other.
  for (const Field& field : {Field{"rulesTab", "rule.placeholder", rule_stored},
                             Field{"filtersTab", "find.placeholder", find_stored}}) {
    ASSERT_NO_FATAL_FAILURE(ShowTab(field.tab));
    std::string shown = field.placeholder;
    int n = 0;
    for (const Shape& shape : shapes) {
      const std::string head = std::string(field.tab).substr(0, 4) + std::to_string(++n);
      const std::string line = head + ".test";
      SCOPED_TRACE(std::string(field.tab) + ", " + shape.name);
      const auto box = WaitForNamed("patternBox", shown);
      ASSERT_TRUE(box) << "no box showing " << shown << " in " << SceneFile();
      clipboard.Copy(shape.copied(head, ".test"));
      ASSERT_NO_FATAL_FAILURE(PasteOver(*box));
      EXPECT_TRUE(WaitUntil([&] { return field.stored().value_or(shown) != shown; }, kSoon))
          << "nothing stored";
      EXPECT_EQ(field.stored(), line);
      EXPECT_TRUE(WaitForNamed("patternBox", line))
          << "not shown as " << line << ": " << SceneFile();
      EnterUrl("https://" + line + "/x");
      EXPECT_EQ(WaitForButton("Mine"), "Mine");
      shown = field.stored().value_or("");
    }
  }

  // A new app's command, pasted into the add form: listed and stored as one line.
  ASSERT_NO_FATAL_FAILURE(ShowTab("appsTab"));
  int n = 0;
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(std::string("command, ") + shape.name);
    const std::string name = "App" + std::to_string(++n);
    const std::string line = "/opt/" + name + "/run";
    // The add form's boxes, once it shows them. A press on + right after the last confirm is
    // taken for the second click of a double-click and ignored: + is pressed again, now and
    // then, until the form opens. Each time only once the window has drawn what the press
    // before caused: while the form is open, cancel takes the place of +.
    std::optional<SceneItem> panel, command;
    for (int press = 0; press < 10 && !command; ++press) {
      ASSERT_NO_FATAL_FAILURE(ClickNamed("addButton"));
      const Scene scene = Settled();
      const auto panels = scene.Named("addPanel");
      if (panels.empty()) continue;
      panel = panels.front();
      for (const SceneItem& item : scene.Named("commandBox")) {
        if (panel->Contains(item)) command = item;
      }
    }
    ASSERT_TRUE(command) << SceneFile();
    clipboard.Copy(shape.copied("/opt/" + name, "/run"));
    ASSERT_NO_FATAL_FAILURE(PasteOver(*command));
    for (const SceneItem& item : ReadScene().Named("nameBox")) {
      if (panel->Contains(item)) Click(item);
    }
    Type(name);
    const auto confirm =
        WaitForNamed("confirmButton", [](const SceneItem& item) { return item.enabled; });
    ASSERT_TRUE(confirm) << "the new app is taken for invalid: " << SceneFile();
    Click(*confirm);
    std::optional<std::string> stored;
    EXPECT_TRUE(WaitUntil(
        [&] {
          for (const auto& app : Repo()->GetBrowsers()) {
            if (app->CosmeticName() == name) stored = app->Command();
          }
          return stored.has_value();
        },
        kSoon))
        << name << " was not added";
    EXPECT_EQ(stored, line);
    EXPECT_TRUE(WaitForNamed("commandBox", line))
        << "not listed as " << line << ": " << SceneFile();
  }

  const RunResult run = CloseWindow();
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err.find("qrc:/"), std::string::npos) << "a fault in the window's QML:\n"
                                                      << run.err;
}

// A link that a launch refuses (it could be read as the browser's own switch) gets no app on
// the launch button; and while a filter is broken, typing in the test box logs it once.
TEST_F(PasteE2eTest, TestBarNamesNoAppForARefusedLinkAndLogsABrokenFilterOnce) {
  Repo()->Add(std::make_shared<domain::Filter>(0, 0, true, "Broken", "(unclosed",
                                               PatternType::Regex(), "x"));
  ASSERT_NO_FATAL_FAILURE(OpenWindow());
  const std::string broken = "Skipping filter 'Broken'";
  const std::size_t logged_before = LogCount(broken);

  EnterUrl("https://x.test/");
  EXPECT_EQ(WaitForButton("Other"), "Other");
  // The same text with a switch typed before it: refused all the way.
  ClickNamed("urlBox");
  Key("Home");
  // Typed as keys: xdotool would read "--" as an option of its own.
  Key("minus");
  Key("minus");
  Type("user-data-dir=/tmp/x ");
  const std::string refused = "--user-data-dir=/tmp/x https://x.test/";
  EXPECT_TRUE(WaitForNamed("urlBox", refused)) << SceneFile();
  EXPECT_EQ(WaitForButton(""), "") << "the launch button names an app for " << refused;

  EXPECT_EQ(LogCount(broken) - logged_before, 1u) << LogText();

  const RunResult run = CloseWindow();
  EXPECT_EQ(run.status, 0);
}

}  // namespace
}  // namespace quillbend::fakes
