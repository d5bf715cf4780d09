// Edits in the rules and filters tabs, valid or not, end up in the database: after each edit
// the list shows what a fresh read of the repository gives, and a reload shows it again.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "fakes/case_names.h"
#include "ui/fakes/list_editor_fixture.h"
#include "ui/view_models/filter_view_model.h"
#include "ui/view_models/rule_view_model.h"

namespace quillbend::ui {
namespace {

using domain::PatternType;

// A valid expression whose '*' follows a character class, not a dot or a backslash.
const char kStarAfterClass[] = R"(^https://[a-z]*\.example\.com)";

class StoredEditsTest;

struct EditCase {
  const char* name;
  std::function<void(StoredEditsTest&)> edit;
  std::vector<std::string> errors_shown;  // the rules' pattern errors after the edit, in list order
  friend void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }
};

// Both tabs over one real database: browser "Main" with profiles Work and Home, browser
// "Other"; the rules a.com (priority 5, Glob), kStarAfterClass (3, Regex), c.com (1, Glob) and
// Main's catch-all; the filters "Old" (priority 3) and "New" (7), both on.
class StoredEditsTest : public fakes::ListEditorFixture,
                        public ::testing::WithParamInterface<EditCase> {
 public:
  ObservableRule& RuleRow(const QString& pattern) {
    auto row =
        rules_.Items().FindIf([&](const ObservableRule& r) { return r.Pattern() == pattern; });
    EXPECT_NE(row, nullptr) << pattern.toStdString();
    return *row;
  }
  ObservableFilter& FilterRow(const QString& name) {
    auto row = filters_.Items().FindIf([&](const ObservableFilter& f) { return f.Name() == name; });
    EXPECT_NE(row, nullptr) << name.toStdString();
    return *row;
  }
  void SelectRule(const QString& pattern) {
    rules_.SetSelection(
        rules_.Items().FindIf([&](const ObservableRule& r) { return r.Pattern() == pattern; }));
  }
  void SelectFilter(const QString& name) {
    filters_.SetSelection(
        filters_.Items().FindIf([&](const ObservableFilter& f) { return f.Name() == name; }));
  }

  RuleViewModel rules_{store_, bus_, logger_};
  FilterViewModel filters_{store_, bus_, logger_};

 protected:
  void SetUp() override {
    rules_.WireEvents();
    filters_.WireEvents();
    Start();
    Seed().Add(main_);
    Seed().Add(other_);
    Seed().Add(std::vector<domain::ProfilePtr>{work_, home_});
    Seed().Add(Rule("a.com", 5, PatternType::Glob(), std::nullopt));
    Seed().Add(Rule(kStarAfterClass, 3, PatternType::Regex(), work_->Id()));
    Seed().Add(Rule("c.com", 1, PatternType::Glob(), home_->Id()));
    Seed().Add(domain::Rule::CatchAll(*main_));
    Seed().Add(Filter("Old", "old", 3));
    Seed().Add(Filter("New", "new", 7));
    rules_.LoadAsync();
    filters_.LoadAsync();
  }

  domain::RulePtr Rule(const std::string& pattern, int priority, const PatternType& type,
                       std::optional<std::string> profile) const {
    return std::make_shared<domain::Rule>(0, priority, pattern, type, domain::RuleType::Url,
                                          main_->Id(), std::move(profile));
  }
  static domain::FilterPtr Filter(const std::string& name, const std::string& pattern,
                                  int priority) {
    return std::make_shared<domain::Filter>(0, priority, true, name, pattern,
                                            PatternType::Contains(), "x");
  }

  static std::string Line(int priority, const std::string& pattern, const std::string& type,
                          domain::RuleType rule_type, const std::string& browser,
                          const std::string& profile) {
    return std::to_string(priority) + " " + pattern + " " + type + " " +
           (rule_type == domain::RuleType::App ? "App" : "Url") + " " + browser + " " + profile;
  }
  // The rules as listed, in list order.
  std::vector<std::string> ListedRules() {
    std::vector<std::string> lines;
    for (const auto& r : rules_.Items().Items()) {
      lines.push_back(Line(r->Priority(), r->Pattern().toStdString(),
                           r->GetPatternType().DisplayName(), r->Type(),
                           r->BrowserIdText().toStdString(), r->ProfileIdText().toStdString()));
    }
    return lines;
  }
  // The stored rules in the order the tab lists them: by priority, highest first, and by
  // storage order among equal priorities.
  std::vector<std::string> StoredRules() {
    rules_.WaitForPendingWrites();
    auto rules = repo_->GetRules();
    std::stable_sort(rules.begin(), rules.end(),
                     [](const auto& a, const auto& b) { return a->Priority() > b->Priority(); });
    std::vector<std::string> lines;
    for (const auto& r : rules) {
      lines.push_back(Line(r->Priority(), r->Pattern(), r->GetPatternType().DisplayName(),
                           r->Type(), r->BrowserId().value_or(""), r->ProfileId().value_or("")));
    }
    return lines;
  }
  std::vector<std::string> ErrorsShown() {
    std::vector<std::string> errors;
    for (const auto& r : rules_.Items().Items()) {
      if (!r->PatternError().isEmpty()) errors.push_back(r->PatternError().toStdString());
    }
    return errors;
  }

  static std::string Line(const domain::Filter& f) {
    return std::to_string(f.Priority()) + (f.IsEnabled() ? " on " : " off ") + f.Name() + "|" +
           f.Pattern() + "|" + f.GetPatternType().DisplayName() + "|" + f.Template();
  }
  // The filters as listed, sorted: their order is storage order until a swap.
  std::vector<std::string> ListedFilters() {
    std::vector<std::string> lines;
    for (const auto& f : filters_.Items().Items()) {
      lines.push_back(std::to_string(f->Priority()) + (f->IsEnabled() ? " on " : " off ") +
                      f->Name().toStdString() + "|" + f->UserText().toStdString() + "|" +
                      f->PatternTypeName().toStdString() + "|" + f->Template().toStdString());
    }
    std::sort(lines.begin(), lines.end());
    return lines;
  }
  std::vector<std::string> StoredFilters() {
    filters_.WaitForPendingWrites();
    std::vector<std::string> lines;
    for (const auto& f : repo_->GetFilters()) lines.push_back(Line(*f));
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  domain::BrowserPtr main_ =
      std::make_shared<domain::Browser>("Main", domain::BrowserType::Chrome, "/usr/bin/main");
  domain::BrowserPtr other_ =
      std::make_shared<domain::Browser>("Other", domain::BrowserType::Firefox, "/usr/bin/other");
  domain::ProfilePtr work_ = std::make_shared<domain::Profile>("Work", "Work", main_->Id());
  domain::ProfilePtr home_ = std::make_shared<domain::Profile>("Home", "Home", main_->Id());
};

TEST_P(StoredEditsTest, ListShowsWhatIsStoredAfterTheEditAndAfterAReload) {
  const EditCase& c = GetParam();
  ASSERT_EQ(ListedRules(), StoredRules());
  EXPECT_TRUE(ErrorsShown().empty()) << "a stored rule is listed without a pattern error";
  const auto rules_before = ListedRules();
  const auto filters_before = ListedFilters();

  c.edit(*this);

  const auto rules = ListedRules();
  const auto filters = ListedFilters();
  ASSERT_TRUE(rules != rules_before || filters != filters_before) << "the edit changed nothing";
  EXPECT_EQ(ErrorsShown(), c.errors_shown);
  EXPECT_EQ(rules, StoredRules());
  EXPECT_EQ(filters, StoredFilters());

  rules_.LoadAsync();
  filters_.LoadAsync();
  EXPECT_EQ(ListedRules(), rules);
  EXPECT_EQ(ListedFilters(), filters);
  EXPECT_TRUE(ErrorsShown().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Edits, StoredEditsTest,
    ::testing::Values(
        EditCase{"app of a rule whose regex has a star after a class",
                 [](StoredEditsTest& f) { f.RuleRow(kStarAfterClass).SetBrowserIndex(1); },
                 {}},
        EditCase{"profile of that rule",
                 [](StoredEditsTest& f) { f.RuleRow(kStarAfterClass).SetProfileIndex(1); },
                 {}},
        EditCase{"type of that rule",
                 [](StoredEditsTest& f) { f.RuleRow(kStarAfterClass).SetTypeName("App"); },
                 {}},
        EditCase{"promote a rule over that rule",
                 [](StoredEditsTest& f) {
                   f.SelectRule("c.com");
                   f.rules_.HandlePromoteClicked();
                 },
                 {}},
        EditCase{"demote that rule",
                 [](StoredEditsTest& f) {
                   f.SelectRule(kStarAfterClass);
                   f.rules_.HandleDemoteClicked();
                 },
                 {}},
        EditCase{
            "empty a pattern", [](StoredEditsTest& f) { f.RuleRow("a.com").SetPattern(""); }, {}},
        EditCase{"type a bare star into a regex",
                 [](StoredEditsTest& f) { f.RuleRow(kStarAfterClass).SetPattern("*abc"); },
                 {"Invalid regex. Did you mean \\*abc ?"}},
        EditCase{"apply a bare star as regex in the pattern editor",
                 [](StoredEditsTest& f) {
                   PatternEdit& editor = f.RuleRow("a.com").Editor();
                   editor.Show();
                   editor.SetUserText("b*c.com");
                   editor.SetPatternType(PatternType::Regex());
                   editor.Apply();
                 },
                 {"Invalid regex. Did you mean b\\*c.com ?"}},
        EditCase{"clear a filter's replace text then untick On",
                 [](StoredEditsTest& f) {
                   ObservableFilter& row = f.FilterRow("Old");
                   row.SetTemplate("");
                   row.SetIsEnabled(false);
                 },
                 {}},
        EditCase{"blank a filter's name and find text",
                 [](StoredEditsTest& f) {
                   ObservableFilter& row = f.FilterRow("Old");
                   row.SetUserText("");
                   row.SetName(" ");
                 },
                 {}},
        EditCase{"change the find type of a filter without find text",
                 [](StoredEditsTest& f) {
                   ObservableFilter& row = f.FilterRow("New");
                   row.SetUserText("");
                   row.SetPatternType(PatternType::Regex());
                 },
                 {}},
        EditCase{"demote a filter without replace text",
                 [](StoredEditsTest& f) {
                   f.FilterRow("Old").SetTemplate("");
                   f.SelectFilter("Old");
                   f.filters_.HandleDemoteClicked();
                 },
                 {}}),
    fakes::CaseName());

}  // namespace
}  // namespace quillbend::ui
