// The add forms of the window's rules, apps and filters tabs, driven with clicks and keys on a
// display of the test's own: one gesture makes one change. A double-click on confirm adds one
// row and changes nothing else, though promote or delete takes confirm's place as the form
// closes; confirm waits while the form's pattern editor is open, so what is stored is what the
// form shows; the editor opens with the keyboard in its text box; and a deleted app leaves
// nothing selected. What the window draws is read from its scene dump, what it stores with a
// fresh read of the database.
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "e2e/linux/window_session.h"

namespace quillbend::fakes {
namespace {

using domain::BrowserType;
using domain::PatternType;
using domain::RuleType;

constexpr auto kSoon = std::chrono::seconds(10);

// Every table of app.db (but SQLite's own): its rows, each as its values joined by '|'.
using Snapshot = std::map<std::string, std::multiset<std::string>>;

// Given the machine's browsers, rules and filters stored as the window's start-up sync leaves
// them, we should see each gesture on an add form make exactly the change the form shows.
class AddFormE2eTest : public WindowE2eTest {
 protected:
  void SetUp() override {
    WindowE2eTest::SetUp();
    // The machine's own desktop entries and settings stay out of sight.
    env_["XDG_DATA_DIRS"] = (root_.path() / "no-system-data").string();
    env_["XDG_CONFIG_DIRS"] = (root_.path() / "no-system-config").string();
  }

  void AddRule(int priority, const std::string& pattern, const domain::Browser& browser) {
    EXPECT_TRUE(Repo()->Add(std::make_shared<domain::Rule>(
        0, priority, pattern, PatternType::Contains(), RuleType::Url, browser.Id(), std::nullopt)));
  }

  // Firefox and Chromium with rules for both, the catch-all rule and two filters; then the
  // window, once its start-up sync has ended.
  void Start() {
    const auto firefox = AddInstalledBrowser("firefox", BrowserType::Firefox);
    const auto chromium = AddInstalledBrowser("chromium", BrowserType::Chromium);
    AddRule(2, "two.test", *chromium);
    AddRule(1, "one.test", *firefox);
    ASSERT_TRUE(Repo()->Add(domain::Rule::CatchAll(*chromium)));
    Repo()->Add(
        std::make_shared<domain::Filter>(0, 2, true, "First", "a=", PatternType::Contains(), ""));
    Repo()->Add(
        std::make_shared<domain::Filter>(0, 1, true, "Second", "b=", PatternType::Contains(), ""));
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
  }

  Snapshot Stored() const {
    Snapshot snapshot;
    SQLite::Database db((AppData() / "app.db").string(), SQLite::OPEN_READONLY);
    SQLite::Statement tables(
        db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
    while (tables.executeStep()) {
      const std::string table = tables.getColumn(0).getString();
      auto& rows = snapshot[table];
      SQLite::Statement select(db, "SELECT * FROM \"" + table + "\"");
      while (select.executeStep()) {
        std::string row;
        for (int i = 0; i < select.getColumnCount(); ++i) {
          row += (i ? "|" : "") + select.getColumn(i).getString();
        }
        rows.insert(row);
      }
    }
    return snapshot;
  }

  // The item called `name` inside the add form, once it is drawn.
  std::optional<SceneItem> InForm(const std::string& name) {
    std::optional<SceneItem> found;
    WaitUntil(
        [&] {
          const Scene scene = ReadScene();
          for (const SceneItem& panel : scene.Named("addPanel")) {
            for (const SceneItem& item : scene.Named(name)) {
              if (panel.Contains(item)) found = item;
            }
          }
          return found.has_value();
        },
        kSoon);
    return found;
  }
  void ShowTab(const std::string& tab) {
    ASSERT_NO_FATAL_FAILURE(ClickNamed(tab));
    ASSERT_TRUE(WaitForNamed("addButton")) << tab << " shows no add button";
  }
  // Opens the add form and types into its fields, each named with its text.
  void FillForm(const std::vector<std::pair<std::string, std::string>>& fields) {
    ASSERT_NO_FATAL_FAILURE(ClickNamed("addButton"));
    // The list may still be moving to show the form: its boxes are clicked where they rest.
    ASSERT_TRUE(WaitForNamed("addPanel")) << "no add form, see " << SceneFile();
    Settled();
    for (const auto& [name, text] : fields) {
      const auto box = InForm(name);
      ASSERT_TRUE(box) << name << " is not in the add form, see " << SceneFile();
      Click(*box);
      Type(text);
      ASSERT_TRUE(WaitForNamed(name, text)) << name << " does not show " << text;
    }
  }
  // Picks the first app in the add form's app box, with the keyboard in its list.
  void PickFirstApp() {
    const auto box = InForm("browserBox");
    ASSERT_TRUE(box);
    Click(*box);
    Key("Down");
    Key("Return");
    ASSERT_TRUE(WaitUntil(
        [&] {
          const auto now = InForm("browserBox");
          return now && !now->raw.value("current", "").empty();
        },
        kSoon))
        << "no app picked, see " << SceneFile();
  }
  // The listed item called `name` that shows `text`, once it is drawn.
  std::optional<SceneItem> Listed(const std::string& name, const std::string& text) {
    std::optional<SceneItem> found;
    WaitUntil(
        [&] {
          for (const SceneItem& item : InList(ReadScene(), name)) {
            if (item.text == text) found = item;
          }
          return found.has_value();
        },
        kSoon);
    return found;
  }
};

struct DoubleClickCase {
  std::string tab;
  std::string table;
  // The list's field whose text (`row_text`) picks the row to select; its texts, top to
  // bottom, are the rows the list shows.
  std::string row_field;
  std::string row_text;
  // The button that takes confirm's place once the form closes, enabled by that selection.
  std::string below_confirm;
  std::vector<std::pair<std::string, std::string>> fields;
  bool pick_app;
  // What the new row shows in `row_field`.
  std::string added;
};

// A double-click on the add form's confirm, whose place promote (rules, filters) or delete
// (apps) takes as the form closes, adds one row and changes nothing else in app.db.
TEST_F(AddFormE2eTest, DoubleClickOnConfirmAddsOnceAndChangesNothingElse) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const DoubleClickCase cases[] = {
      {"rulesTab",
       "Rule",
       "patternBox",
       "one.test",
       "promoteButton",
       {{"patternBox", "three.test"}},
       true,
       "three.test"},
      {"filtersTab",
       "Filter",
       "nameBox",
       "Second",
       "promoteButton",
       {{"nameBox", "Third"}, {"patternBox", "c="}, {"templateBox", "x"}},
       false,
       "Third"},
      {"appsTab",
       "Browser",
       "nameBox",
       "Firefox",
       "deleteButton",
       {{"commandBox", "/bin/true"}, {"nameBox", "Mine"}},
       false,
       "Mine"},
  };
  for (const DoubleClickCase& c : cases) {
    SCOPED_TRACE(c.tab);
    ASSERT_NO_FATAL_FAILURE(ShowTab(c.tab));
    const auto row = Listed(c.row_field, c.row_text);
    ASSERT_TRUE(row) << c.row_text << " is not listed, see " << SceneFile();
    Click(*row);
    ASSERT_TRUE(WaitForNamed(c.below_confirm, [](const SceneItem& item) { return item.enabled; }))
        << "selecting " << c.row_text << " did not enable " << c.below_confirm;
    const std::vector<std::string> rows = Texts(InList(ReadScene(), c.row_field));

    ASSERT_NO_FATAL_FAILURE(FillForm(c.fields));
    if (c.pick_app) {
      ASSERT_NO_FATAL_FAILURE(PickFirstApp());
    }
    const auto confirm =
        WaitForNamed("confirmButton", [](const SceneItem& item) { return item.enabled; });
    ASSERT_TRUE(confirm) << "confirm stays disabled, see " << SceneFile();
    const Snapshot before = Stored();
    // Two clicks 200 ms apart: a double-click under the desktop's interval (Qt's 400 ms here).
    Click(*confirm, 2, 200);

    // The window has taken both clicks once it shows what is typed after them.
    const auto url_box = WaitForNamed("urlBox");
    ASSERT_TRUE(url_box);
    Click(*url_box);
    Type("q");
    ASSERT_TRUE(WaitForNamed("urlBox", "q"));
    Key("BackSpace");

    std::vector<std::string> expected_rows = rows;
    expected_rows.insert(expected_rows.begin(), c.added);
    EXPECT_TRUE(
        WaitUntil([&] { return Texts(InList(ReadScene(), c.row_field)) == expected_rows; }, kSoon))
        << "listed: " << ::testing::PrintToString(Texts(InList(ReadScene(), c.row_field)))
        << "\nexpected: " << ::testing::PrintToString(expected_rows);
    // The one new row, and no other change.
    const auto changes = [&](const Snapshot& after) {
      std::vector<std::string> found;
      for (const auto& [table, rows_after] : after) {
        const auto& rows_before = before.at(table);
        for (const std::string& r : rows_before) {
          if (!rows_after.count(r)) found.push_back(table + " lost " + r);
        }
        for (const std::string& r : rows_after) {
          if (!rows_before.count(r)) found.push_back(table + " gained " + r);
        }
      }
      return found;
    };
    std::vector<std::string> found;
    EXPECT_TRUE(WaitUntil(
        [&] {
          found = changes(Stored());
          return found.size() == 1 && found[0].rfind(c.table + " gained ", 0) == 0 &&
                 found[0].find(c.added) != std::string::npos;
        },
        kSoon))
        << ::testing::PrintToString(found);
  }
  EXPECT_EQ(CloseWindow().status, 0);
}

// The rules and filters add forms with their pattern editor open: the editor has the keyboard
// in its text box with the cursor after the text, and the form's confirm is drawn disabled and
// stores nothing until the editor is applied; then it stores the pattern and type shown.
TEST_F(AddFormE2eTest, ConfirmStoresWhatTheOpenEditorShowsOnceApplied) {
  ASSERT_NO_FATAL_FAILURE(Start());
  struct Case {
    std::string tab;
    std::vector<std::pair<std::string, std::string>> fields;
    // A rule, with an app picked; otherwise a filter.
    bool rule;
  };
  const Case cases[] = {
      {"rulesTab", {{"patternBox", "old.test"}}, true},
      {"filtersTab",
       {{"nameBox", "Mail"}, {"patternBox", "old.test"}, {"templateBox", "x"}},
       false},
  };
  // Each stored rule's or filter's pattern with its type.
  const auto stored = [&](bool rules) {
    std::vector<std::string> patterns;
    if (rules) {
      for (const auto& r : Repo()->GetRules()) {
        patterns.push_back(r->Pattern() + " / " + r->GetPatternType().DisplayName());
      }
    } else {
      for (const auto& f : Repo()->GetFilters()) {
        patterns.push_back(f->Pattern() + " / " + f->GetPatternType().DisplayName());
      }
    }
    return patterns;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tab);
    ASSERT_NO_FATAL_FAILURE(ShowTab(c.tab));
    ASSERT_NO_FATAL_FAILURE(FillForm(c.fields));
    if (c.rule) {
      ASSERT_NO_FATAL_FAILURE(PickFirstApp());
    }
    ASSERT_TRUE(WaitForNamed("confirmButton", [](const SceneItem& item) { return item.enabled; }));

    const auto pencil = InForm("editButton");
    ASSERT_TRUE(pencil);
    Click(*pencil);
    ASSERT_TRUE(WaitForNamed("patternTextBox", [](const SceneItem& item) { return item.focus; }))
        << "the editor's text box does not have the keyboard, see " << SceneFile();
    // Typed without a click, the text goes after the shown one.
    Type("/new");
    EXPECT_TRUE(WaitForNamed("patternTextBox", "old.test/new")) << SceneFile();
    // The type box, reached with the keyboard: from the top of its list, one down.
    Key("shift+Tab");
    for (int i = 0; i < 4; ++i) Key("Up");
    Key("Down");
    EXPECT_TRUE(WaitForNamed("patternTypeBox", [](const SceneItem& item) {
      return item.raw.value("current", "") == "Ends With";
    })) << SceneFile();

    const auto waiting = WaitForNamed("confirmButton");
    ASSERT_TRUE(waiting);
    EXPECT_FALSE(waiting->enabled) << "confirm is enabled while the editor is open";
    Click(*waiting);
    EXPECT_TRUE(WaitForNamed("patternTextBox")) << "confirm closed the editor's form";
    const auto apply = WaitForNamed("applyEditButton");
    ASSERT_TRUE(apply);
    Click(*apply);
    EXPECT_TRUE(WaitForNamed("patternBox", "old.test/new")) << SceneFile();
    const auto confirm =
        WaitForNamed("confirmButton", [](const SceneItem& item) { return item.enabled; });
    ASSERT_TRUE(confirm);
    Click(*confirm);
    std::vector<std::string> patterns;
    EXPECT_TRUE(WaitUntil(
        [&] {
          patterns = stored(c.rule);
          return std::count(patterns.begin(), patterns.end(), "old.test/new / Ends With") == 1;
        },
        kSoon))
        << ::testing::PrintToString(patterns);
    for (const std::string& p : patterns) EXPECT_NE(p.rfind("old.test / ", 0), 0u) << p;
  }
  EXPECT_EQ(CloseWindow().status, 0);
}

// After a delete in the apps tab nothing is selected, and the delete button is drawn disabled.
TEST_F(AddFormE2eTest, DeletedAppLeavesNothingSelected) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(ShowTab("appsTab"));
  const auto row = WaitForNamed("nameBox", "Firefox");
  ASSERT_TRUE(row) << SceneFile();
  Click(*row);
  const auto remove =
      WaitForNamed("deleteButton", [](const SceneItem& item) { return item.enabled; });
  ASSERT_TRUE(remove);
  Click(*remove);
  EXPECT_TRUE(WaitUntil(
      [&] {
        const Scene scene = ReadScene();
        const auto names = Texts(InList(scene, "nameBox"));
        const auto buttons = scene.Named("deleteButton");
        return std::find(names.begin(), names.end(), "Firefox") == names.end() &&
               scene.Named("selectionMark").empty() && buttons.size() == 1 && !buttons[0].enabled;
      },
      kSoon))
      << SceneFile();
  EXPECT_TRUE(WaitUntil([&] { return Repo()->GetBrowsers().size() == 1; }, kSoon));
  EXPECT_EQ(CloseWindow().status, 0);
}

}  // namespace
}  // namespace quillbend::fakes
