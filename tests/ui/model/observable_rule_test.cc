/*
 * Checks ObservableRule, the observable wrapper over a domain rule, and PatternEdit, the editor it
 * exposes for the pattern. The rule reads from and writes through to the shared domain rule. After
 * every pattern or pattern-type change it rechecks a Regex pattern for a bare asterisk; when it
 * finds one it stores "Invalid regex. Did you mean … ?" with those asterisks escaped as
 * PatternError and becomes invalid, while a stored rule goes unchecked until it is edited. Browser
 * and profile choices given by WithBrowserChoices and WithProfileChoices resolve the rule's ids to
 * objects and indexes, and choosing another browser narrows the profiles and clears a profile that
 * belonged to the old browser. PatternEdit opens from its owner's pattern and stored type, detects
 * Glob or Regex while typing, and writes back only on Apply.
 */
#include "ui/model/observable_rule.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QStringList>
#include <ostream>
#include <string>

#include "domain/regex.h"
#include "fakes/case_names.h"

namespace quillbend::ui {
namespace {

using domain::PatternType;

// Rule with id 7, priority 40, type App and browser "b1" by default; callers vary the pattern, the
// pattern type and the two optional ids.
domain::RulePtr MakeRule(const std::string& pattern, const PatternType& type,
                         std::optional<std::string> browser_id = "b1",
                         std::optional<std::string> profile_id = std::nullopt) {
  return std::make_shared<domain::Rule>(7, 40, pattern, type, domain::RuleType::App,
                                        std::move(browser_id), std::move(profile_id));
}

struct BadAsteriskCase {
  const char* type;
  const char* pattern;
  const char* suggestion;  // empty: no error
  // Gives gtest a readable label for a case (its type and quoted pattern) in failure messages.
  friend void PrintTo(const BadAsteriskCase& c, std::ostream* os) {
    *os << c.type << " " << ::testing::PrintToString(c.pattern);
  }
};

class BadAsteriskTest : public ::testing::TestWithParam<BadAsteriskCase> {};

// A glob's wildcard typed into a regular expression is an error whose suggestion escapes just
// those asterisks and compiles; an asterisk that repeats a class, group, escape or '.' is none,
// and those patterns compile as they are.
TEST_P(BadAsteriskTest, RegexPatternWithBareAsteriskIsAnError) {
  const BadAsteriskCase& c = GetParam();
  // The rule starts with an empty pattern so that the check runs on SetPattern, the edit path,
  // rather than on wrapping.
  ObservableRule rule(MakeRule("", PatternType::FromName(c.type)));
  rule.SetPattern(c.pattern);
  // An empty suggestion marks a case that expects no error.
  const bool flagged = *c.suggestion != '\0';
  EXPECT_EQ(rule.PatternError(),
            flagged ? "Invalid regex. Did you mean " + QString(c.suggestion) + " ?" : QString());
  EXPECT_EQ(rule.HasErrors(), flagged);
  EXPECT_EQ(rule.IsValid(), !flagged);
  if (std::string(c.type) == "Regex") {
    // For Regex cases, the text the user would end up with must construct a domain::Regex without
    // throwing: the escaped suggestion when the pattern is flagged, the pattern itself when it is
    // not. For example, "*abc" is flagged and its suggestion "\*abc" compiles.
    EXPECT_NO_THROW(domain::Regex(flagged ? c.suggestion : c.pattern));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, BadAsteriskTest,
    ::testing::Values(
        // The glob habit: at the start, after a literal character, after another wildcard.
        BadAsteriskCase{"Regex", "*abc", R"(\*abc)"},
        BadAsteriskCase{"Regex", "*.example.com", R"(\*.example.com)"},
        BadAsteriskCase{"Regex", "https://example.com/*", R"(https://example.com/\*)"},
        BadAsteriskCase{"Regex", "a*b*", R"(a\*b\*)"},
        BadAsteriskCase{"Regex", "https://**/x", R"(https://\*\*/x)"},
        BadAsteriskCase{"Regex", "[a-z]*x*", R"([a-z]*x\*)"},
        // Nothing to repeat: after an anchor, a '|', a quantifier or an opening '('.
        BadAsteriskCase{"Regex", "^*abc", R"(^\*abc)"},
        BadAsteriskCase{"Regex", "x|*y", R"(x|\*y)"},
        BadAsteriskCase{"Regex", "a{2}*", R"(a{2}\*)"}, BadAsteriskCase{"Regex", "(*)", R"((\*))"},
        // What only a regex writer types.
        BadAsteriskCase{"Regex", R"(^https://[a-z]*\.example\.com)", ""},
        BadAsteriskCase{"Regex", R"(^\d*-\w*\s*$)", ""}, BadAsteriskCase{"Regex", "(?:x)*y", ""},
        BadAsteriskCase{"Regex", "[[:alpha:]]*", ""},
        BadAsteriskCase{"Regex", R"(\p{L}*\x2a*)", ""}, BadAsteriskCase{"Regex", "(*UTF)x", ""},
        BadAsteriskCase{"Regex", "a.*", ""}, BadAsteriskCase{"Regex", R"(x.*y\*)", ""},
        BadAsteriskCase{"Regex", R"(\*abc)", ""}, BadAsteriskCase{"Regex", R"(\**)", ""},
        BadAsteriskCase{"Regex", R"(a\\*)", ""},
        // An asterisk inside a class is a member.
        BadAsteriskCase{"Regex", "[*]", ""}, BadAsteriskCase{"Regex", "[]*]x", ""},
        BadAsteriskCase{"Regex", R"([\]*]x)", ""},
        // Only Regex patterns are checked.
        BadAsteriskCase{"Glob", "*abc", ""}, BadAsteriskCase{"Contains", "*abc", ""}),
    fakes::NumberedCaseName([](const BadAsteriskCase& c) {
      // Label for each case, made from its type and pattern.
      return std::string(c.type) + " " + c.pattern;
    }));

TEST(ObservableRuleTest, FixingTheRegexClearsTheError) {
  ObservableRule rule(MakeRule("", PatternType::Regex()));
  rule.SetPattern("*abc");
  // The spy is attached after the first error exists, so the single ErrorsChanged it counts comes
  // from clearing that error.
  QSignalSpy errors(&rule, &Model::ErrorsChanged);
  rule.SetPattern("\\*abc");
  EXPECT_FALSE(rule.HasErrors());
  EXPECT_TRUE(rule.IsValid());
  EXPECT_EQ(errors.count(), 1);
}

TEST(ObservableRuleTest, BadAsteriskIsCheckedAgainstTheTypeInForceAfterEveryChange) {
  // As a Glob, "*abc" is legal, so the wrapper starts without an error.
  ObservableRule rule(MakeRule("*abc", PatternType::Glob()));
  ASSERT_FALSE(rule.HasErrors());

  // Changing only the type triggers the check. The same text becomes an error under Regex and
  // stops being one when the type goes back to Glob.
  rule.SetPatternType(PatternType::Regex());
  EXPECT_EQ(rule.PatternError(), "Invalid regex. Did you mean \\*abc ?");
  EXPECT_FALSE(rule.IsValid());

  rule.SetPatternType(PatternType::Glob());
  EXPECT_FALSE(rule.HasErrors());
  EXPECT_TRUE(rule.IsValid());
}

TEST(ObservableRuleTest, StoredRegexRuleWithBareAsteriskIsWrappedWithoutAnErrorUntilEdited) {
  const auto stored = MakeRule("*abc", PatternType::Regex());
  ObservableRule rule(stored);
  // Wrapping does not check the stored pattern. A loaded Regex rule with a bare asterisk shows as
  // valid and its text is left as is until the first edit runs the check.
  EXPECT_FALSE(rule.HasErrors());
  EXPECT_TRUE(rule.IsValid());
  EXPECT_EQ(stored->Pattern(), "*abc");

  rule.SetPattern("*abcd");
  EXPECT_EQ(rule.PatternError(), "Invalid regex. Did you mean \\*abcd ?");
}

TEST(ObservableRuleTest, EditorAppliedWithRegexTypeChecksTheNewType) {
  ObservableRule rule(MakeRule("plain", PatternType::Glob()));
  rule.Editor().Show();
  rule.Editor().SetUserText("*abc");
  rule.Editor().SetPatternType(PatternType::Regex());
  // Apply writes the text and the type. The check follows the type as applied, so the Regex error
  // is present once Apply returns.
  rule.Editor().Apply();

  EXPECT_EQ(rule.Rule()->Pattern(), "*abc");
  EXPECT_EQ(rule.Rule()->GetPatternType(), PatternType::Regex());
  EXPECT_EQ(rule.PatternError(), "Invalid regex. Did you mean \\*abc ?");
  EXPECT_FALSE(rule.IsValid());
}

TEST(ObservableRuleTest, MirrorsTheRuleWithoutChangingItAndWritesEditsThrough) {
  // Contains rule with browser "b1" and profile "b1-Default", so that both id texts can be read
  // back.
  const auto stored = MakeRule("example.com", PatternType::Contains(), "b1", "b1-Default");
  ObservableRule rule(stored);

  EXPECT_EQ(rule.Id(), 7);
  EXPECT_EQ(rule.Priority(), 40);
  EXPECT_EQ(rule.Pattern(), "example.com");
  EXPECT_EQ(rule.PatternTypeName(), "Contains");
  EXPECT_EQ(rule.TypeName(), "App");
  EXPECT_EQ(rule.BrowserIdText(), "b1");
  EXPECT_EQ(rule.ProfileIdText(), "b1-Default");
  EXPECT_TRUE(rule.IsValid());
  EXPECT_EQ(rule.Rule(), stored);
  EXPECT_EQ(stored->Pattern(), "example.com");
  EXPECT_EQ(stored->ProfileId(), "b1-Default");

  rule.SetPattern("other.org");
  rule.SetPriority(3);
  // Type names are set as text: "Url" and "Ends With" map to RuleType::Url and
  // PatternType::EndsWith on the stored rule.
  rule.SetTypeName("Url");
  rule.SetPatternTypeName("Ends With");
  rule.SetId(99);  // mirrors the row's id; never written into the rule
  EXPECT_EQ(stored->Pattern(), "other.org");
  EXPECT_EQ(stored->Priority(), 3);
  EXPECT_EQ(stored->Type(), domain::RuleType::Url);
  EXPECT_EQ(stored->GetPatternType(), PatternType::EndsWith());
  EXPECT_EQ(stored->Id(), 7);
}

TEST(ObservableRuleTest, NewRuleIsInvalidAndABlankPatternOrBrowserMakesItInvalid) {
  EXPECT_FALSE(ObservableRule(domain::Rule::New()).IsValid());
  ObservableRule rule(MakeRule("x", PatternType::Glob()));
  ASSERT_TRUE(rule.IsValid());
  rule.SetPattern("  ");
  EXPECT_FALSE(rule.IsValid());
  rule.SetPattern("x");
  // A browser id of only a space counts as blank and makes the rule invalid, even with a valid
  // pattern.
  rule.SetBrowserIdText(" ");
  EXPECT_FALSE(rule.IsValid());
}

TEST(ObservableRuleTest, NoticesComeInSetterOrderAndNotAtAllForAnEqualValue) {
  ObservableRule rule(MakeRule("", PatternType::Glob()));
  QStringList seen;
  QObject::connect(&rule, &ObservableObject::PropertyChanging,
                   [&](const QString& name) { seen << "changing " + name + " " + rule.Pattern(); });
  QObject::connect(&rule, &ObservableObject::PropertyChanged,
                   [&](const QString& name) { seen << "changed " + name + " " + rule.Pattern(); });

  rule.SetPattern("x");
  // The pattern recorded at each notice gives the order: Pattern's changing notice still sees the
  // old empty text, the IsValid pair comes after the store, and Pattern's changed notice comes
  // last.
  EXPECT_EQ(seen, (QStringList{"changing Pattern ", "changing IsValid x", "changed IsValid x",
                               "changed Pattern x"}));
  seen.clear();
  rule.SetPattern("x");
  rule.SetPatternType(PatternType::Glob());
  // Setting the pattern already held, or the type already in force, raises no notice at all.
  EXPECT_TRUE(seen.isEmpty());
}

TEST(ObservableRuleTest, IsCatchAllOnlyForTheExactCatchAllPattern) {
  for (const auto& [pattern, expected] : std::vector<std::pair<std::string, bool>>{
           {".*", true}, {".* ", false}, {"..*", false}, {"*", false}}) {
    EXPECT_EQ(ObservableRule(MakeRule(pattern, PatternType::Regex())).IsCatchAll(), expected)
        << pattern;
  }
}

// Two browsers; the first has two profiles, the second none.
class RuleChoicesTest : public ::testing::Test {
 protected:
  domain::BrowserPtr first_ =
      std::make_shared<domain::Browser>("First", domain::BrowserType::Chrome, "/usr/bin/first");
  domain::BrowserPtr second_ =
      std::make_shared<domain::Browser>("Second", domain::BrowserType::Firefox, "/usr/bin/second");
  // Both profiles are tied to the first browser through its Id; the second browser has none.
  domain::ProfilePtr work_ = std::make_shared<domain::Profile>("Work", "Work", first_->Id());
  domain::ProfilePtr home_ = std::make_shared<domain::Profile>("Home", "Home", first_->Id());

  std::unique_ptr<ObservableRule> Wrap(std::optional<std::string> browser_id,
                                       std::optional<std::string> profile_id) {
    auto rule = std::make_unique<ObservableRule>(
        MakeRule("x", PatternType::Glob(), std::move(browser_id), std::move(profile_id)));
    // Choices are set after construction by chained calls, browsers first and then profiles; the
    // rule resolves its ids against them.
    rule->WithBrowserChoices({first_, second_}).WithProfileChoices({work_, home_});
    return rule;
  }
};

TEST_F(RuleChoicesTest, ResolvesTheRulesBrowserAndProfileAmongTheChoices) {
  auto rule = Wrap(first_->Id(), home_->Id());
  EXPECT_EQ(rule->Browser(), first_);
  EXPECT_EQ(rule->Profile(), home_);
  EXPECT_TRUE(rule->HaveBrowserChoices());
  EXPECT_TRUE(rule->HaveProfileChoices());
  EXPECT_EQ(rule->BrowserIndex(), 0);
  // Indexes are positions in the given lists: first_ is browser 0, and home_ is the second
  // profile, 1.
  EXPECT_EQ(rule->ProfileIndex(), 1);
  ASSERT_EQ(rule->ProfileChoiceList().size(), 2);
  // Each profile choice reads as a map keyed by property name, as QML sees it.
  EXPECT_EQ(rule->ProfileChoiceList()[0].toMap()["CosmeticName"].toString(), "Work");
}

TEST_F(RuleChoicesTest, BrowserNotAmongTheChoicesStaysUnknownAndTheRuleValid) {
  auto rule = Wrap("gone", std::nullopt);
  // An id that is not among the choices still resolves to a non-null browser, with an empty
  // CosmeticName and index -1. It is not treated as blank, so the rule stays valid.
  ASSERT_NE(rule->Browser(), nullptr);
  EXPECT_EQ(rule->Browser()->CosmeticName(), "");
  EXPECT_EQ(rule->BrowserIndex(), -1);
  EXPECT_TRUE(rule->IsValid());
}

TEST_F(RuleChoicesTest, ChoosingAnotherBrowserNarrowsProfilesAndDropsTheOldBrowsersProfile) {
  auto rule = Wrap(first_->Id(), work_->Id());
  QSignalSpy have_profiles(rule.get(), &ObservableRule::HaveProfileChoicesChanged);

  // Index 1 picks second_, which has no profiles.
  rule->SetBrowserIndex(1);

  EXPECT_EQ(rule->Browser(), second_);
  EXPECT_EQ(rule->Rule()->BrowserId(), second_->Id());
  EXPECT_TRUE(rule->ProfileChoiceList().isEmpty());
  EXPECT_FALSE(rule->HaveProfileChoices());
  // HaveProfileChoices flips from true to false exactly once.
  EXPECT_EQ(have_profiles.count(), 1);
  // The second browser must not be started with the first one's profile.
  EXPECT_EQ(rule->ProfileIdText(), "");
  // The cleared profile id is stored as an empty string, not as nullopt.
  EXPECT_EQ(rule->Rule()->ProfileId(), std::optional<std::string>(""));
  EXPECT_EQ(rule->Profile(), nullptr);
  EXPECT_TRUE(rule->IsValid());

  rule->SetBrowser(first_);
  // Choosing the first browser by object brings its profiles back, so index 0 again writes work_'s
  // id into the rule.
  rule->SetProfileIndex(0);
  EXPECT_EQ(rule->Rule()->ProfileId(), work_->Id());
}

TEST(PatternEditTest, TypingAdoptsOnlyGlobOrRegexDetection) {
  struct Case {
    const char* text;
    const char* type;
  };
  // Each edit starts from Contains: "a*b" switches it to Glob and ".*" to Regex, while "^abc"
  // leaves it at Contains.
  for (const Case& c : {Case{"a*b", "Glob"}, Case{".*", "Regex"}, Case{"^abc", "Contains"}}) {
    PatternEdit edit(PatternType::Contains());
    edit.SetUserText(c.text);
    EXPECT_EQ(edit.PatternTypeName(), c.type) << c.text;
  }
}

TEST(PatternEditTest, ShowAndApplyRaiseTheirEventsCancelOnlyHides) {
  PatternEdit edit(PatternType::Contains());
  QSignalSpy started(&edit, &PatternEdit::EditStarted);
  QSignalSpy applied(&edit, &PatternEdit::EditApplied);

  edit.Show();
  EXPECT_TRUE(edit.IsEditing());
  // Cancel hides the editor without raising EditApplied; the later Show starts a new edit and
  // counts again, which makes two starts.
  edit.Cancel();
  EXPECT_FALSE(edit.IsEditing());
  edit.Show();
  edit.Apply();
  EXPECT_FALSE(edit.IsEditing());
  EXPECT_EQ(started.count(), 2);
  EXPECT_EQ(applied.count(), 1);
  // PatternTypes lists the five names in this fixed order.
  EXPECT_EQ(PatternEdit::PatternTypes(),
            (QStringList{"Starts With", "Ends With", "Contains", "Regex", "Glob"}));
}

// The editor opens with the stored type, though detection would read the text otherwise, and
// applying it untouched changes nothing; typing still detects.
TEST(PatternEditTest, ShowingAndApplyingUntouchedKeepsTheStoredType) {
  struct Case {
    const char* pattern;
    PatternType type;
  };
  for (const Case& c :
       {Case{"utm_source=", PatternType::Contains()}, Case{"a*b", PatternType::Regex()},
        Case{"x.*", PatternType::Glob()}, Case{"example", PatternType::EndsWith()}}) {
    const auto stored = MakeRule(c.pattern, c.type);
    ObservableRule rule(stored);
    QSignalSpy changed(&rule, &ObservableObject::PropertyChanged);
    rule.Editor().Show();
    EXPECT_EQ(rule.Editor().GetPatternType(), c.type) << c.pattern;
    EXPECT_EQ(rule.Editor().UserText(), c.pattern);
    rule.Editor().Apply();
    EXPECT_EQ(changed.count(), 0) << c.pattern;
    EXPECT_EQ(stored->GetPatternType(), c.type) << c.pattern;

    rule.Editor().Show();
    rule.Editor().SetUserText(QString(c.pattern) + "*");
    // Typing an extra asterisk runs detection again: text containing ".*" reads as Regex and any
    // other text as Glob. For example, "x.**" gives Regex and "example*" gives Glob.
    EXPECT_EQ(rule.Editor().PatternTypeName(), QString(c.pattern).contains(".*") ? "Regex" : "Glob")
        << c.pattern;
  }
}

TEST(PatternEditTest, CancelKeepsTheOwnersPatternAndShowPutsItBack) {
  ObservableRule rule(MakeRule("a*b", PatternType::Glob()));
  rule.Editor().Show();
  EXPECT_EQ(rule.Editor().UserText(), "a*b");
  EXPECT_EQ(rule.Editor().PatternTypeName(), "Glob");
  rule.Editor().SetUserText("changed");
  rule.Editor().Cancel();
  // Cancel throws away the typed text. The rule's pattern is untouched and the next Show loads it
  // again.
  EXPECT_EQ(rule.Pattern(), "a*b");

  rule.Editor().Show();
  EXPECT_EQ(rule.Editor().UserText(), "a*b");
}

}  // namespace
}  // namespace quillbend::ui
