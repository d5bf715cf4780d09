// The pattern editor of the real window, driven with clicks and keys on a display of the test's
// own and drawn with Mesa's OpenGL: it opens with the stored type, applying it unchanged stores
// nothing new, Enter applies and Escape cancels, and a regular expression that repeats a class
// is no error. What the window shows is read from its scene dump, what it stored from the
// database.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <thread>

#include "e2e/linux/window_session.h"

namespace quillbend::fakes {
namespace {

using domain::PatternType;

constexpr char kRegexRule[] = R"(^https://[a-z]*\.example\.com)";

class PatternEditorE2eTest : public WindowGlE2eTest {
 protected:
  // The item called `name` whose text is `text`, once the window draws one.
  std::optional<SceneItem> WaitForItem(const std::string& name, const std::string& text) {
    std::optional<SceneItem> found;
    WaitUntil(
        [&] {
          for (const SceneItem& item : ReadScene().Named(name)) {
            if (item.text == text) found = item;
          }
          return found.has_value();
        },
        std::chrono::seconds(20));
    return found;
  }

  // The item called `name` on the same line of a card as `row`, as the window draws it now.
  static std::optional<SceneItem> OnLineOf(const Scene& scene, const SceneItem& row,
                                           const std::string& name) {
    for (const SceneItem& item : scene.Named(name)) {
      if (std::abs((item.y + item.h / 2) - (row.y + row.h / 2)) < row.h / 2) return item;
    }
    return std::nullopt;
  }

  // The item called `name` that lies inside `area`.
  static std::optional<SceneItem> Inside(const Scene& scene, const SceneItem& area,
                                         const std::string& name) {
    for (const SceneItem& item : scene.Named(name)) {
      if (area.Contains(item)) return item;
    }
    return std::nullopt;
  }

  // The visible item called `name`, waited for; nullopt when it does not show.
  std::optional<SceneItem> WaitForNamed(const std::string& name) {
    std::optional<SceneItem> found;
    WaitUntil(
        [&] {
          const auto items = ReadScene().Named(name);
          if (!items.empty()) found = items.front();
          return found.has_value();
        },
        std::chrono::seconds(20));
    return found;
  }

  // Whether the item called `name` has gone from what the window draws.
  bool WaitForGone(const std::string& name) {
    return WaitUntil([&] { return ReadScene().Named(name).empty(); }, std::chrono::seconds(20));
  }

  // A click `from_right` units inside the right end of `item` (its middle when negative).
  void Click(const SceneItem& item, double from_right = -1) {
    ClickAt(from_right < 0 ? item.x + item.w / 2 : item.x + item.w - from_right,
            item.y + item.h / 2);
  }
  void ClickAt(double x, double y) {
    EXPECT_EQ(desktop_
                  ->Xdotool({"mousemove", "--window", std::to_string(window_),
                             std::to_string(static_cast<int>(x)),
                             std::to_string(static_cast<int>(y)), "click", "1"})
                  .status,
              0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }

  void Keys(const std::vector<std::string>& args) {
    EXPECT_EQ(desktop_->Xdotool(args).status, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }

  // Opens the pattern editor of the card whose pattern box shows `pattern`.
  void OpenEditor(const std::string& pattern) {
    const auto box = WaitForItem("patternBox", pattern);
    ASSERT_TRUE(box) << "no pattern box showing " << pattern << " in " << SceneFile();
    const auto pencil = OnLineOf(ReadScene(), *box, "editButton");
    ASSERT_TRUE(pencil) << "no edit button beside " << pattern;
    Click(*pencil);
    ASSERT_TRUE(WaitForNamed("patternTypeBox")) << "the editor did not open for " << pattern;
  }

  std::string ShownType() {
    const auto box = WaitForNamed("patternTypeBox");
    return box ? box->raw.value("current", "") : "";
  }

  domain::RulePtr StoredRule(int id) {
    for (const auto& rule : Repo()->GetRules()) {
      if (rule->Id() == id) return rule;
    }
    return nullptr;
  }

  xcb_window_t window_ = 0;
};

TEST_F(PatternEditorE2eTest, EditorKeepsTheStoredTypeAnswersEnterAndEscapeAndTakesARepeatedClass) {
  // An app of the user's own, which the start-up sync keeps.
  auto app = std::make_shared<domain::Browser>("Mine", domain::BrowserType::Custom, "/bin/true");
  ASSERT_TRUE(Repo()->Add(app));
  auto contains_rule = std::make_shared<domain::Rule>(0, 10, "example.com", PatternType::Contains(),
                                                      domain::RuleType::Url, app->Id(), "");
  ASSERT_TRUE(Repo()->Add(contains_rule));
  auto regex_rule = std::make_shared<domain::Rule>(0, 20, kRegexRule, PatternType::Regex(),
                                                   domain::RuleType::Url, app->Id(), "");
  ASSERT_TRUE(Repo()->Add(regex_rule));
  auto filter = std::make_shared<domain::Filter>(0, 30, true, "Tracking",
                                                 "utm_source=", PatternType::Contains(), "");
  Repo()->Add(filter);

  RunningProgram program(QuillbendProgram(), {"--ui"}, env_);
  const auto windows = desktop_->WaitForMainWindows();
  ASSERT_EQ(windows.size(), 1u) << LogText();
  window_ = windows.front();
  ASSERT_TRUE(WaitUntil([&] { return SyncsEnded() > 0; })) << LogText();

  // A Contains rule opens as Contains, and Enter in the text box applies it as it is.
  ASSERT_NO_FATAL_FAILURE(OpenEditor("example.com"));
  EXPECT_EQ(ShownType(), "Contains");
  const auto text_box = WaitForNamed("patternTextBox");
  ASSERT_TRUE(text_box);
  EXPECT_EQ(text_box->text, "example.com");
  Click(*text_box, 5);
  Keys({"key", "Return"});
  EXPECT_TRUE(WaitForGone("patternTextBox")) << "Enter did not close the editor";
  std::this_thread::sleep_for(std::chrono::seconds(1));
  ASSERT_TRUE(StoredRule(contains_rule->Id()));
  EXPECT_EQ(StoredRule(contains_rule->Id())->GetPatternType().DisplayName(), "Contains");
  EXPECT_EQ(StoredRule(contains_rule->Id())->Pattern(), "example.com");

  // Escape drops what was typed.
  ASSERT_NO_FATAL_FAILURE(OpenEditor("example.com"));
  const auto again = WaitForNamed("patternTextBox");
  ASSERT_TRUE(again);
  Click(*again, 5);
  Keys({"type", "--delay", "20", "*zz"});
  EXPECT_EQ(ShownType(), "Glob") << "typing still detects the type";
  Keys({"key", "Escape"});
  EXPECT_TRUE(WaitForGone("patternTextBox")) << "Escape did not close the editor";
  EXPECT_TRUE(WaitForItem("patternBox", "example.com"));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(StoredRule(contains_rule->Id())->Pattern(), "example.com");
  EXPECT_EQ(StoredRule(contains_rule->Id())->GetPatternType().DisplayName(), "Contains");

  // A Regex rule that repeats a class is no error once touched: its edit button stays.
  const auto regex_box = WaitForItem("patternBox", kRegexRule);
  ASSERT_TRUE(regex_box) << SceneFile();
  Click(*regex_box, 5);
  Keys({"key", "End"});
  Keys({"type", "--delay", "20", "/"});
  const std::string typed = std::string(kRegexRule) + "/";
  EXPECT_TRUE(WaitUntil([&] { return StoredRule(regex_rule->Id())->Pattern() == typed; }));
  const auto typed_box = WaitForItem("patternBox", typed);
  ASSERT_TRUE(typed_box);
  const Scene scene = ReadScene();
  EXPECT_TRUE(OnLineOf(scene, *typed_box, "editButton")) << "the edit button hid";
  for (const SceneItem& item : scene.Items()) {
    EXPECT_EQ(item.text.find("Invalid regex"), std::string::npos) << item.text;
  }

  // Such a rule can be added: typed into the add form's editor as Regex, with an app chosen,
  // the confirm button is enabled. The combo boxes are worked with the keyboard.
  const auto add = WaitForNamed("addButton");
  ASSERT_TRUE(add);
  Click(*add);
  const auto panel = WaitForNamed("addPanel");
  ASSERT_TRUE(panel);
  const auto add_pencil = Inside(ReadScene(), *panel, "editButton");
  ASSERT_TRUE(add_pencil) << SceneFile();
  Click(*add_pencil);
  const auto add_text = WaitForNamed("patternTextBox");
  ASSERT_TRUE(add_text);
  Click(*add_text, 5);
  Keys({"type", "--delay", "20", kRegexRule});
  EXPECT_EQ(ShownType(), "Glob") << "a new rule's type, kept since the text starts with ^";
  // Back from the text box to the type box, whose Up picks the type above Glob.
  Keys({"key", "shift+Tab"});
  Keys({"key", "Up"});
  EXPECT_EQ(ShownType(), "Regex");
  Click(*add_text, 5);
  Keys({"key", "Return"});
  ASSERT_TRUE(WaitForGone("patternTextBox"));
  const auto add_browser = Inside(ReadScene(), *panel, "browserBox");
  ASSERT_TRUE(add_browser);
  // A click opens the list of apps, where Down moves to the first (the only one) and Return
  // picks it.
  Click(*add_browser);
  Keys({"key", "Down"});
  Keys({"key", "Return"});
  EXPECT_TRUE(WaitUntil([&] {
    const auto box = Inside(ReadScene(), *panel, "browserBox");
    return box && box->raw.value("current", "") == "Mine";
  })) << SceneFile();
  const auto confirm = WaitForNamed("confirmButton");
  ASSERT_TRUE(confirm);
  EXPECT_TRUE(confirm->enabled) << "the add form's rule is taken for invalid";
  EXPECT_TRUE(Inside(ReadScene(), *panel, "editButton")) << "the add form's edit button hid";
  Click(*confirm);
  EXPECT_TRUE(WaitUntil(
      [&] {
        for (const auto& rule : Repo()->GetRules()) {
          if (rule->Pattern() == kRegexRule && rule->GetPatternType() == PatternType::Regex()) {
            return true;
          }
        }
        return false;
      },
      std::chrono::seconds(10)))
      << "the rule was not added";

  // The filters tab (the third on the strip at the left, one every 60 units): a Contains
  // filter opens as Contains, and the apply button stores nothing new.
  ClickAt(35, 112 + 2 * 60);
  const auto find_box = WaitForItem("patternBox", "utm_source=");
  ASSERT_TRUE(find_box) << SceneFile();
  ASSERT_NO_FATAL_FAILURE(OpenEditor("utm_source="));
  EXPECT_EQ(ShownType(), "Contains");
  const auto apply = WaitForNamed("applyEditButton");
  ASSERT_TRUE(apply);
  Click(*apply);
  EXPECT_TRUE(WaitForGone("patternTextBox"));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  bool found = false;
  for (const auto& f : Repo()->GetFilters()) {
    if (f->Id() != filter->Id()) continue;
    found = true;
    EXPECT_EQ(f->GetPatternType().DisplayName(), "Contains");
    EXPECT_EQ(f->Pattern(), "utm_source=");
  }
  EXPECT_TRUE(found);

  desktop_->X().RequestClose(window_);
  EXPECT_EQ(WaitOrKill(program).status, 0);
}

}  // namespace
}  // namespace quillbend::fakes
