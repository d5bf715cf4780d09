// The pattern editor of the real window, driven with clicks and keys on a display of the test's
// own and drawn with Mesa's OpenGL: it opens with the stored type, applying it unchanged stores
// nothing new, Enter applies and Escape cancels, and a regular expression that repeats a class
// is no error. What the window shows is read from its scene dump, what it stored from the
// database.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "e2e/linux/window_session.h"

namespace quillbend::fakes {
namespace {

using domain::PatternType;

constexpr char kRegexRule[] = R"(^https://[a-z]*\.example\.com)";

class PatternEditorE2eTest : public WindowGlE2eTest {
 protected:
  // The item called `name` on the same line of a card as `row`.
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

  // Opens the pattern editor of the card whose pattern box shows `pattern`.
  void OpenEditor(const std::string& pattern) {
    ASSERT_TRUE(WaitForNamed("patternBox", pattern)) << "no pattern box showing " << pattern;
    // The box and its edit button from one scene that stays.
    const Scene scene = Settled();
    std::optional<SceneItem> pencil;
    for (const SceneItem& box : scene.Named("patternBox")) {
      if (box.text == pattern) pencil = OnLineOf(scene, box, "editButton");
    }
    ASSERT_TRUE(pencil) << "no edit button beside " << pattern << " in " << SceneFile();
    Click(*pencil);
    ASSERT_TRUE(WaitForNamed("patternTypeBox")) << "the editor did not open for " << pattern;
  }

  // The type the open editor shows once the window has drawn what the input caused.
  std::string ShownType() {
    const auto boxes = Settled().Named("patternTypeBox");
    return boxes.empty() ? "" : boxes.front().raw.value("current", "");
  }

  domain::RulePtr StoredRule(int id) {
    for (const auto& rule : Repo()->GetRules()) {
      if (rule->Id() == id) return rule;
    }
    return nullptr;
  }
  domain::FilterPtr StoredFilter(int id) {
    for (const auto& filter : Repo()->GetFilters()) {
      if (filter->Id() == id) return filter;
    }
    return nullptr;
  }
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
  ASSERT_NO_FATAL_FAILURE(OpenWindow());

  // A Contains rule opens as Contains, and Enter in the text box applies it as it is.
  ASSERT_NO_FATAL_FAILURE(OpenEditor("example.com"));
  EXPECT_EQ(ShownType(), "Contains");
  const auto text_box = WaitForNamed("patternTextBox");
  ASSERT_TRUE(text_box);
  EXPECT_EQ(text_box->text, "example.com");
  ClickAtEnd(*text_box);
  Key("Return");
  EXPECT_TRUE(WaitForGone("patternTextBox")) << "Enter did not close the editor";

  // Escape drops what was typed.
  ASSERT_NO_FATAL_FAILURE(OpenEditor("example.com"));
  const auto again = WaitForNamed("patternTextBox");
  ASSERT_TRUE(again);
  ClickAtEnd(*again);
  Type("*zz");
  EXPECT_EQ(ShownType(), "Glob") << "typing still detects the type";
  Key("Escape");
  EXPECT_TRUE(WaitForGone("patternTextBox")) << "Escape did not close the editor";
  EXPECT_TRUE(WaitForNamed("patternBox", "example.com"));

  // A Regex rule that repeats a class is no error once touched: its edit button stays.
  const auto regex_box = WaitForNamed("patternBox", kRegexRule);
  ASSERT_TRUE(regex_box) << SceneFile();
  ClickAtEnd(*regex_box);
  Key("End");
  Type("/");
  const std::string typed = std::string(kRegexRule) + "/";
  EXPECT_TRUE(WaitUntil([&] { return StoredRule(regex_rule->Id())->Pattern() == typed; }));
  ASSERT_TRUE(WaitForNamed("patternBox", typed));
  const Scene scene = Settled();
  const auto typed_box = scene.Find([&](const SceneItem& i) { return i.text == typed; });
  ASSERT_FALSE(typed_box.empty()) << SceneFile();
  EXPECT_TRUE(OnLineOf(scene, typed_box.front(), "editButton")) << "the edit button hid";
  for (const SceneItem& item : scene.Items()) {
    EXPECT_EQ(item.text.find("Invalid regex"), std::string::npos) << item.text;
  }
  // That edit was stored after whatever Enter and Escape stored: the Contains rule is as it
  // was, and nothing typed before Escape reached the database.
  ASSERT_TRUE(StoredRule(contains_rule->Id()));
  EXPECT_EQ(StoredRule(contains_rule->Id())->GetPatternType().DisplayName(), "Contains");
  EXPECT_EQ(StoredRule(contains_rule->Id())->Pattern(), "example.com");
  EXPECT_EQ(LogCount("*zz"), 0u) << LogText();

  // Such a rule can be added: typed into the add form's editor as Regex, with an app chosen,
  // the confirm button is enabled. The type box is worked with the keyboard.
  ClickNamed("addButton");
  const auto panel = WaitForNamed("addPanel");
  ASSERT_TRUE(panel);
  const auto add_pencil = Inside(Settled(), *panel, "editButton");
  ASSERT_TRUE(add_pencil) << SceneFile();
  Click(*add_pencil);
  const auto add_text = WaitForNamed("patternTextBox");
  ASSERT_TRUE(add_text);
  ClickAtEnd(*add_text);
  Type(kRegexRule);
  EXPECT_EQ(ShownType(), "Glob") << "a new rule's type, kept since the text starts with ^";
  // Back from the text box to the type box, whose Up picks the type above Glob.
  Key("shift+Tab");
  Key("Up");
  EXPECT_EQ(ShownType(), "Regex");
  ClickAtEnd(*add_text);
  Key("Return");
  ASSERT_TRUE(WaitForGone("patternTextBox"));
  const auto add_browser = Inside(Settled(), *panel, "browserBox");
  ASSERT_TRUE(add_browser);
  // A click opens the list of apps, where the user picks "Mine".
  Click(*add_browser);
  std::optional<SceneItem> mine;
  ASSERT_TRUE(WaitUntil([&] {
    const auto items = Settled().Find(
        [](const SceneItem& item) { return item.type == "MenuItem" && item.text == "Mine"; });
    if (!items.empty()) mine = items.front();
    return mine.has_value();
  })) << "the list of apps does not offer Mine, see "
      << SceneFile();
  Click(*mine);
  EXPECT_TRUE(WaitUntil([&] {
    const auto box = Inside(ReadScene(), *panel, "browserBox");
    return box && box->raw.value("current", "") == "Mine";
  })) << SceneFile();
  const auto confirm = WaitForNamed("confirmButton");
  ASSERT_TRUE(confirm);
  EXPECT_TRUE(confirm->enabled) << "the add form's rule is taken for invalid";
  EXPECT_TRUE(Inside(Settled(), *panel, "editButton")) << "the add form's edit button hid";
  Click(*confirm);
  EXPECT_TRUE(WaitUntil([&] {
    for (const auto& rule : Repo()->GetRules()) {
      if (rule->Pattern() == kRegexRule && rule->GetPatternType() == PatternType::Regex()) {
        return true;
      }
    }
    return false;
  })) << "the rule was not added";

  // The filters tab: a Contains filter opens as Contains, and the apply button stores nothing
  // new.
  ClickNamed("filtersTab");
  ASSERT_NO_FATAL_FAILURE(OpenEditor("utm_source="));
  EXPECT_EQ(ShownType(), "Contains");
  ClickNamed("applyEditButton");
  EXPECT_TRUE(WaitForGone("patternTextBox"));
  // A name typed afterwards is stored after whatever the apply stored for the filter, with the
  // filter's type and pattern as the window holds them.
  const auto name_box = WaitForNamed("nameBox", "Tracking");
  ASSERT_TRUE(name_box) << SceneFile();
  ClickAtEnd(*name_box);
  Type("s");
  ASSERT_TRUE(WaitUntil([&] {
    const auto stored = StoredFilter(filter->Id());
    return stored && stored->Name() == "Trackings";
  })) << "the name typed was not stored";
  EXPECT_EQ(StoredFilter(filter->Id())->GetPatternType().DisplayName(), "Contains");
  EXPECT_EQ(StoredFilter(filter->Id())->Pattern(), "utm_source=");

  EXPECT_EQ(CloseWindow().status, 0);
}

}  // namespace
}  // namespace quillbend::fakes
