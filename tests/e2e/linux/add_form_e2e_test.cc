// The add forms of the window's rules, apps and filters tabs, driven with clicks and keys on a
// display of the test's own: one click sequence makes one change. Two or three clicks on the
// add form's confirm add one row and change nothing else, though promote or delete takes
// confirm's place as the form closes; the same clicks on a listed rule's pattern editor apply
// or cancel leave its profile box, uncovered as the editor closes, alone; and a click on
// another button right after the form closes acts at once. Confirm waits while the form's
// pattern editor is open, so what is stored is what the form shows; the editor opens with the
// keyboard in its text box; and a deleted app leaves nothing selected. What the window draws is
// read from its scene dump, what it stores with a fresh read of the database.
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "e2e/linux/window_session.h"

namespace quillbend::fakes {
namespace {

using domain::BrowserType;
using domain::PatternType;
using domain::RuleType;

constexpr auto kSoon = std::chrono::seconds(10);
// The window's double-click interval: Qt's own, since the test's desktop runs no settings
// daemon that would give another.
constexpr int kDoubleClickMs = 400;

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

  void AddRule(int priority, const std::string& pattern, const domain::Browser& browser,
               std::optional<std::string> profile = std::nullopt) {
    EXPECT_TRUE(Repo()->Add(std::make_shared<domain::Rule>(0, priority, pattern,
                                                           PatternType::Contains(), RuleType::Url,
                                                           browser.Id(), std::move(profile))));
  }

  // Firefox with the profiles "banking" and "default-esr", and Chromium; the rules top.test
  // (Chromium, when `top_rule`), two.test (Firefox's "banking") and one.test (Firefox, no
  // profile), the catch-all rule and two filters; then the window, once its start-up sync has
  // ended.
  void Start(bool top_rule = false) {
    WriteFile(Home() / ".mozilla/firefox/profiles.ini",
              "[Profile0]\nName=banking\nIsRelative=1\nPath=a.banking\n"
              "[Profile1]\nName=default-esr\nIsRelative=1\nPath=b.default-esr\n");
    const auto firefox = AddInstalledBrowser("firefox", BrowserType::Firefox);
    const auto chromium = AddInstalledBrowser("chromium", BrowserType::Chromium);
    // Stored as the start-up sync stores them, so that it finds nothing new to announce.
    const auto banking = std::make_shared<domain::Profile>("banking", "banking", firefox->Id());
    Repo()->Add(banking);
    Repo()->Add(std::make_shared<domain::Profile>("default-esr", "default-esr", firefox->Id()));
    AddRule(2, "two.test", *firefox, banking->Id());
    AddRule(1, "one.test", *firefox);
    if (top_rule) AddRule(3, "top.test", *chromium);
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

  // Each stored rule as its id, priority, pattern, pattern type, app and profile.
  std::vector<std::string> StoredRules() {
    std::vector<std::string> rules;
    for (const auto& r : Repo()->GetRules()) {
      rules.push_back(std::to_string(r->Id()) + "|" + std::to_string(r->Priority()) + "|" +
                      r->Pattern() + "|" + r->GetPatternType().DisplayName() + "|" +
                      r->BrowserId().value_or("") + "|" + r->ProfileId().value_or(""));
    }
    return rules;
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

// Every difference from `before` to `after`, as "<table> lost <row>" or "<table> gained <row>".
std::vector<std::string> Changes(const Snapshot& before, const Snapshot& after) {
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
}

// A button clicked two or three times in a row: one that stays under the pointer (promote,
// add), or one that closes what holds it as the first click acts, uncovering another control
// there: the add form's confirm, whose place promote (rules, filters) or delete (apps) takes,
// its cancel, whose place add takes, or a pattern editor's apply or cancel, listed (over the
// rule's profile box) or in the add form.
struct SequenceCase {
  std::string name;
  std::string tab;
  std::string button;
  // The list's field whose text (`row_text`) picks the row: the row selected first (`select`;
  // the texts of that field, top to bottom, are the rows the list shows), or the listed rule
  // whose pattern editor is opened.
  std::string row_field;
  std::string row_text;
  bool select;
  // The add form, when there are fields: opened and each field given its text, with an app
  // picked in it when `pick_app`.
  std::vector<std::pair<std::string, std::string>> fields;
  bool pick_app;
  // A pattern editor opened, with `typed` typed into it: the listed rule's, or the form's.
  enum Editor { kNoEditor, kRowEditor, kFormEditor } editor;
  std::string typed;
  // The one change: `table` gains a row that holds `stored` (confirm); the listed rule takes
  // `stored` as its pattern with the type the editor shows (its editor's apply); the selected
  // row moves up one place (promote); or none. The form shows `stored` in its pattern box
  // afterwards (its editor), and is open afterwards when `form_after`.
  enum Change { kNone, kAdds, kApplies, kMovesUp } change;
  std::string table;
  std::string stored;
  bool form_after;
};

using enum SequenceCase::Editor;
using enum SequenceCase::Change;

// A row a case.
// clang-format off
const SequenceCase kSequenceCases[] = {
    {"RulesConfirm", "rulesTab", "confirmButton", "patternBox", "one.test", true,
     {{"patternBox", "three.test"}}, true, kNoEditor, "", kAdds, "Rule", "three.test", false},
    {"FiltersConfirm", "filtersTab", "confirmButton", "nameBox", "Second", true,
     {{"nameBox", "Third"}, {"patternBox", "c="}, {"templateBox", "x"}}, false, kNoEditor, "",
     kAdds, "Filter", "Third", false},
    // Firefox, with its profiles and the rule that sends work.test to one of them, is selected.
    {"AppsConfirm", "appsTab", "confirmButton", "nameBox", "Firefox", true,
     {{"commandBox", "/bin/true"}, {"nameBox", "Mine"}}, false, kNoEditor, "", kAdds, "Browser",
     "Mine", false},
    {"RuleEditorApply", "rulesTab", "applyEditButton", "patternBox", "one.test", false, {}, false,
     kRowEditor, "x", kApplies, "Rule", "one.testx", false},
    {"RuleEditorCancel", "rulesTab", "cancelEditButton", "patternBox", "one.test", false, {},
     false, kRowEditor, "x", kNone, "", "", false},
    {"Promote", "rulesTab", "promoteButton", "patternBox", "one.test", true, {}, false, kNoEditor,
     "", kMovesUp, "", "", false},
    {"Add", "rulesTab", "addButton", "patternBox", "one.test", false, {}, false, kNoEditor, "",
     kNone, "", "", true},
    {"Cancel", "rulesTab", "cancelButton", "patternBox", "one.test", false,
     {{"patternBox", "three.test"}}, false, kNoEditor, "", kNone, "", "", false},
    {"FormEditorApply", "rulesTab", "applyEditButton", "patternBox", "one.test", false,
     {{"patternBox", "three.test"}}, true, kFormEditor, "x", kNone, "", "three.testx", true},
    {"FormEditorCancel", "rulesTab", "cancelEditButton", "patternBox", "one.test", false,
     {{"patternBox", "three.test"}}, true, kFormEditor, "x", kNone, "", "three.test", true},
};
// clang-format on

// A case, how many clicks, and how many milliseconds apart.
using SequenceParam = std::tuple<SequenceCase, int, int>;

class ClickSequenceE2eTest : public AddFormE2eTest,
                             public ::testing::WithParamInterface<SequenceParam> {
 protected:
  // Opens the pattern editor of the listed rule whose pattern box shows `pattern`.
  void OpenEditor(const std::string& pattern) {
    ASSERT_TRUE(Listed("patternBox", pattern)) << pattern << " is not listed";
    const Scene scene = Settled();
    std::optional<SceneItem> pencil;
    for (const SceneItem& box : InList(scene, "patternBox")) {
      if (box.text != pattern) continue;
      for (const SceneItem& button : InList(scene, "editButton")) {
        if (std::abs((button.y + button.h / 2) - (box.y + box.h / 2)) < box.h / 2) pencil = button;
      }
    }
    ASSERT_TRUE(pencil) << "no edit button beside " << pattern << ", see " << SceneFile();
    Click(*pencil);
    ASSERT_TRUE(WaitForNamed("patternTextBox", [](const SceneItem& item) { return item.focus; }))
        << "the editor did not open with the keyboard in its text box, see " << SceneFile();
  }
};

// Two or three clicks in a row, within the double-click interval, on one button: the first
// click's change reaches app.db and nothing else does. Promote moves the selected rule one
// place; add opens the form and cancel closes it, once. Promote and delete, in confirm's place,
// move and delete nothing; add, in cancel's place, opens no form; the profile box under a listed
// rule's editor apply and cancel opens no drop-down and stores no profile; the form's editor
// applies or cancels once and leaves the form open.
TEST_P(ClickSequenceE2eTest, IsOneChange) {
  const SequenceCase& c = std::get<0>(GetParam());
  const int clicks = std::get<1>(GetParam());
  const int spacing = std::get<2>(GetParam());
  // one.test can move up twice, so that a second move would show.
  ASSERT_NO_FATAL_FAILURE(Start(c.change == kMovesUp));
  ASSERT_NO_FATAL_FAILURE(ShowTab(c.tab));
  const auto row = Listed(c.row_field, c.row_text);
  ASSERT_TRUE(row) << c.row_text << " is not listed, see " << SceneFile();
  std::vector<std::string> expected_rows = Texts(InList(Settled(), c.row_field));
  if (c.select) {
    Click(*row);
    ASSERT_TRUE(WaitForNamed(c.tab == "appsTab" ? "deleteButton" : "promoteButton",
                             [](const SceneItem& item) { return item.enabled; }))
        << "selecting " << c.row_text << " enabled nothing below confirm";
  }
  if (!c.fields.empty()) {
    ASSERT_NO_FATAL_FAILURE(FillForm(c.fields));
    if (c.pick_app) {
      ASSERT_NO_FATAL_FAILURE(PickFirstApp());
    }
  }
  if (c.editor == kRowEditor) {
    ASSERT_NO_FATAL_FAILURE(OpenEditor(c.row_text));
  } else if (c.editor == kFormEditor) {
    const auto pencil = InForm("editButton");
    ASSERT_TRUE(pencil) << "no edit button in the form, see " << SceneFile();
    Click(*pencil);
    ASSERT_TRUE(WaitForNamed("patternTextBox", [](const SceneItem& item) { return item.focus; }))
        << "the editor did not open with the keyboard in its text box, see " << SceneFile();
  }
  if (c.editor != kNoEditor) {
    const std::string shown = c.editor == kRowEditor ? c.row_text : c.fields.front().second;
    Type(c.typed);
    ASSERT_TRUE(WaitForNamed("patternTextBox", shown + c.typed));
  }
  switch (c.change) {
    case kAdds:
      expected_rows.insert(expected_rows.begin(), c.stored);
      break;
    case kApplies:
      std::replace(expected_rows.begin(), expected_rows.end(), c.row_text, c.stored);
      break;
    case kMovesUp: {
      const auto at = std::find(expected_rows.begin(), expected_rows.end(), c.row_text);
      ASSERT_TRUE(at != expected_rows.begin() && at != expected_rows.end());
      std::iter_swap(at, at - 1);
      break;
    }
    case kNone:
      break;
  }
  const auto button = WaitForNamed(c.button, [](const SceneItem& item) { return item.enabled; });
  ASSERT_TRUE(button) << c.button << " is not drawn enabled, see " << SceneFile();
  const Snapshot before = Stored();
  std::vector<std::string> expected_rules = StoredRules();
  if (c.change == kApplies) {
    const auto type = WaitForNamed("patternTypeBox");
    ASSERT_TRUE(type);
    for (std::string& rule : expected_rules) {
      const std::string field = "|" + c.row_text + "|";
      const auto at = rule.find(field);
      if (at == std::string::npos) continue;
      const auto type_end = rule.find('|', at + field.size());
      rule.replace(at, type_end - at, "|" + c.stored + "|" + type->raw.value("current", ""));
    }
  }

  Click(*button, clicks, spacing);

  // Drawn once the window has taken every click.
  const Scene after = Settled();
  EXPECT_TRUE(after.Find([](const SceneItem& item) { return item.type == "MenuItem"; }).empty())
      << "a drop-down is open, see " << SceneFile();
  EXPECT_EQ(after.Named("addPanel").empty(), !c.form_after) << SceneFile();
  if (c.editor == kFormEditor) {
    const auto box = InForm("patternBox");
    EXPECT_TRUE(box && box->text == c.stored)
        << "the form's pattern: " << (box ? box->text : "none") << ", see " << SceneFile();
  }
  // An open form leaves room for fewer rows.
  const auto listed = [&] { return Texts(InList(ReadScene(), c.row_field)); };
  EXPECT_TRUE(c.form_after || WaitUntil([&] { return listed() == expected_rows; }, kSoon))
      << "listed: " << ::testing::PrintToString(listed())
      << "\nexpected: " << ::testing::PrintToString(expected_rows);
  // The one change the first click makes, and no other.
  std::vector<std::string> found;
  const auto as_expected = [&] {
    found = Changes(before, Stored());
    if (c.change == kAdds) {
      return found.size() == 1 && found[0].rfind(c.table + " gained ", 0) == 0 &&
             found[0].find(c.stored) != std::string::npos;
    }
    if (c.change == kMovesUp) {
      // Rules swap their priorities: stored, highest first, in the order listed.
      std::erase_if(found, [](const std::string& change) { return change.rfind("Rule ", 0) == 0; });
      auto rules = Repo()->GetRules();
      std::stable_sort(rules.begin(), rules.end(),
                       [](const auto& a, const auto& b) { return a->Priority() > b->Priority(); });
      std::vector<std::string> order;
      for (const auto& rule : rules) order.push_back(rule->Pattern());
      if (order != expected_rows) found.push_back("rules: " + ::testing::PrintToString(order));
      return found.empty();
    }
    // An applied rule is written whole, its type as the repository writes it: rules are
    // compared by what they hold.
    std::erase_if(found, [](const std::string& change) { return change.rfind("Rule ", 0) == 0; });
    const std::vector<std::string> rules = StoredRules();
    if (rules != expected_rules) {
      found.push_back("rules: " + ::testing::PrintToString(rules) +
                      "\nexpected: " + ::testing::PrintToString(expected_rules));
    }
    return found.empty();
  };
  EXPECT_TRUE(WaitUntil(as_expected, kSoon)) << ::testing::PrintToString(found);
  EXPECT_EQ(CloseWindow().status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    ClickSequences, ClickSequenceE2eTest,
    ::testing::Combine(::testing::ValuesIn(kSequenceCases), ::testing::Values(2, 3),
                       // Well within the interval, and over half of it.
                       ::testing::Values(kDoubleClickMs / 8, kDoubleClickMs * 5 / 8)),
    [](const ::testing::TestParamInfo<SequenceParam>& param) {
      return std::get<0>(param.param).name + "_" + std::to_string(std::get<1>(param.param)) +
             "ClicksEvery" + std::to_string(std::get<2>(param.param)) + "ms";
    });

// A drop-down's item clicked two or three times in a row: the first click picks it and closes
// the drop-down, uncovering the rules below, whose boxes of the same column lay under it. The
// pick is the one change: no other rule's drop-down opens and no other rule changes.
class DropDownSequenceE2eTest : public AddFormE2eTest,
                                public ::testing::WithParamInterface<std::tuple<int, int>> {};

TEST_P(DropDownSequenceE2eTest, PicksOnceAndLeavesTheRulesBelowAlone) {
  const auto [clicks, spacing] = GetParam();
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(ShowTab("rulesTab"));
  ASSERT_TRUE(Listed("patternBox", "two.test"));
  const Scene scene = Settled();
  const std::vector<SceneItem> boxes = InList(scene, "typeBox");
  ASSERT_GE(boxes.size(), 3u) << "see " << SceneFile();
  // The top row's type box: two.test's.
  const SceneItem top = *std::min_element(
      boxes.begin(), boxes.end(), [](const SceneItem& a, const SceneItem& b) { return a.y < b.y; });
  Click(top);
  std::optional<SceneItem> pick;
  ASSERT_TRUE(WaitUntil(
      [&] {
        // The lowest item that lies over another rule's type box.
        pick.reset();
        const Scene open = ReadScene();
        for (const SceneItem& item :
             open.Find([](const SceneItem& item) { return item.type == "MenuItem"; })) {
          const double x = item.x + item.w / 2, y = item.y + item.h / 2;
          for (const SceneItem& box : boxes) {
            if (box.y > top.y && x > box.x && x < box.x + box.w && y > box.y && y < box.y + box.h &&
                (!pick || item.y > pick->y)) {
              pick = item;
            }
          }
        }
        return pick.has_value();
      },
      kSoon))
      << "no item of the drop-down lies over another rule's type box, see " << SceneFile();
  Settled();
  const Snapshot before = Stored();

  Click(*pick, clicks, spacing);

  const Scene after = Settled();
  EXPECT_TRUE(after.Find([](const SceneItem& item) { return item.type == "MenuItem"; }).empty())
      << "a drop-down is open, see " << SceneFile();
  // two.test takes the type picked; nothing else changes.
  std::vector<std::string> changed;
  const auto only_two_changed = [&] {
    changed = Changes(before, Stored());
    return changed.size() == 2 &&
           std::all_of(changed.begin(), changed.end(), [](const std::string& change) {
             return change.rfind("Rule ", 0) == 0 && change.find("|two.test|") != std::string::npos;
           });
  };
  EXPECT_TRUE(WaitUntil(only_two_changed, kSoon))
      << "picked " << pick->text << "; changed: " << ::testing::PrintToString(changed);
  EXPECT_EQ(CloseWindow().status, 0);
}

INSTANTIATE_TEST_SUITE_P(DropDownSequences, DropDownSequenceE2eTest,
                         ::testing::Combine(::testing::Values(2, 3),
                                            ::testing::Values(kDoubleClickMs / 8,
                                                              kDoubleClickMs * 5 / 8)),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>>& param) {
                           return std::to_string(std::get<0>(param.param)) + "ClicksEvery" +
                                  std::to_string(std::get<1>(param.param)) + "ms";
                         });

// A click on another button right after the add form closes acts at once, whether the form's
// cancel was clicked or pressed with the keyboard: promote, clicked 0.2 s later, moves the
// selected rule up. Cancel, clicked where add was after a pause longer than the double-click
// interval, acts too.
TEST_F(AddFormE2eTest, AClickOnAnotherButtonRightAfterTheFormClosesActs) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(ShowTab("rulesTab"));
  const auto add = WaitForNamed("addButton");
  ASSERT_TRUE(add);
  const auto at = [&](const SceneItem& item) {
    return std::vector<std::string>{"mousemove", "--window", std::to_string(window_),
                                    std::to_string(static_cast<int>(item.x + item.w / 2)),
                                    std::to_string(static_cast<int>(item.y + item.h / 2))};
  };
  const std::string pause = std::to_string((kDoubleClickMs + 200) / 1000.0);
  const auto append = [](std::vector<std::string>& to, std::vector<std::string> args) {
    to.insert(to.end(), args.begin(), args.end());
  };
  for (const bool keyboard : {false, true}) {
    SCOPED_TRACE(keyboard ? "cancelled with the keyboard" : "cancelled with the mouse");
    // The second rule is selected; promote is to move it up.
    const std::vector<SceneItem> boxes = InList(Settled(), "patternBox");
    ASSERT_GE(boxes.size(), 3u) << SceneFile();
    Click(boxes[1]);
    const auto promote =
        WaitForNamed("promoteButton", [](const SceneItem& item) { return item.enabled; });
    ASSERT_TRUE(promote) << "selecting " << boxes[1].text << " did not enable promote";
    std::vector<std::string> rows = Texts(boxes);
    std::swap(rows[0], rows[1]);
    // Add, then nothing at its place until the interval has passed.
    std::vector<std::string> input = at(*add);
    append(input, {"click", "1", "sleep", pause});
    ASSERT_EQ(desktop_->Xdotool(input).status, 0);
    ASSERT_TRUE(WaitForNamed("addPanel")) << "add did not open the form, see " << SceneFile();
    const auto cancel = Settled().Named("cancelButton");
    ASSERT_EQ(cancel.size(), 1u) << SceneFile();
    if (keyboard) {
      // Tab takes the keyboard to cancel.
      bool on_cancel = false;
      for (int i = 0; i < 30 && !on_cancel; ++i) {
        Key("Tab");
        const auto buttons = Settled().Named("cancelButton");
        on_cancel = !buttons.empty() && buttons.front().focus;
      }
      ASSERT_TRUE(on_cancel) << "Tab does not reach cancel, see " << SceneFile();
      input = {"key", "space"};
    } else {
      input = at(cancel.front());
      append(input, {"click", "1"});
    }
    append(input, {"sleep", "0.2"});
    append(input, at(*promote));
    append(input, {"click", "1"});
    ASSERT_EQ(desktop_->Xdotool(input).status, 0);

    EXPECT_TRUE(WaitUntil([&] { return Texts(InList(ReadScene(), "patternBox")) == rows; }, kSoon))
        << "listed: " << ::testing::PrintToString(Texts(InList(ReadScene(), "patternBox")))
        << "\nexpected: " << ::testing::PrintToString(rows);
    EXPECT_TRUE(ReadScene().Named("addPanel").empty()) << "the form did not close";
    // Stored in that order, highest priority first.
    std::vector<std::string> stored;
    EXPECT_TRUE(WaitUntil(
        [&] {
          auto rules = Repo()->GetRules();
          std::stable_sort(rules.begin(), rules.end(), [](const auto& a, const auto& b) {
            return a->Priority() > b->Priority();
          });
          stored.clear();
          for (const auto& rule : rules) stored.push_back(rule->Pattern());
          return stored == rows;
        },
        kSoon))
        << ::testing::PrintToString(stored);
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
