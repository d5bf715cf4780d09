#include "application/services/rule_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "domain/regex.h"
#include "domain/unicode.h"
#include "fakes/recording_logger.h"

namespace quillbend::application {
namespace {

using domain::PatternType;
using domain::RuleType;

// Pieces of patterns and subjects: text that rules share, expression characters (some making
// patterns that do not compile), multi-byte UTF-8, line breaks. Subjects on the link road are
// well-formed UTF-8 (ill-formed bytes become U+FFFD before routing).
const std::vector<std::string> kPieces = {
    "a", "b", "ab",   "abc", "host", "x.y", "/",  ".", "*", "?",        "+",  "^",   "$",
    "(", ")", "[ab]", "|",   "\\d",  "1",   "42", "-", " ", "\xC3\xA9", "\n", "{2}", "%2F"};

std::string RandomText(std::mt19937& random, int max_pieces, int min_pieces = 0) {
  std::uniform_int_distribution<int> count(min_pieces, max_pieces);
  std::uniform_int_distribution<std::size_t> piece(0, kPieces.size() - 1);
  std::string text;
  for (int i = count(random); i > 0; --i) text += kPieces[piece(random)];
  return text;
}

struct Subjects {
  std::string url;
  std::string app;
};

// The first rule by descending priority (ties in storage order) whose expression matches, and
// the rules skipped before it because their pattern does not compile: every rule tried in turn,
// but those of blank pattern, which match nothing.
struct Outcome {
  std::optional<int> rule_id;
  std::vector<std::string> skipped;
  bool operator==(const Outcome&) const = default;
  friend void PrintTo(const Outcome& outcome, std::ostream* out) {
    *out << "rule " << (outcome.rule_id ? std::to_string(*outcome.rule_id) : "none") << ", skipped";
    for (const std::string& id : outcome.skipped) *out << " " << id;
  }
};

Outcome TryEveryRule(std::vector<domain::RulePtr> rules, const Subjects& subjects) {
  std::stable_sort(rules.begin(), rules.end(),
                   [](const auto& a, const auto& b) { return a->Priority() > b->Priority(); });
  Outcome outcome;
  for (const domain::RulePtr& rule : rules) {
    if (domain::unicode::IsBlank(rule->Pattern())) continue;
    const std::string& subject = rule->Type() == RuleType::App ? subjects.app : subjects.url;
    try {
      const domain::Regex regex(PatternType::ToRegex(rule->GetPatternType(), rule->Pattern()));
      if (regex.Search(subject)) {
        outcome.rule_id = rule->Id();
        return outcome;
      }
    } catch (const domain::RegexError&) {
      outcome.skipped.push_back(std::to_string(rule->Id()));
    }
  }
  return outcome;
}

Outcome MatchInSet(const RuleSet& set, const Subjects& subjects, RegexCache& cache) {
  fakes::RecordingLogger logger;
  Outcome outcome;
  if (auto found = set.Match(subjects.url, subjects.app, logger, cache)) {
    outcome.rule_id = found->rule->Id();
  }
  for (const fakes::LogEntry& entry : logger.Entries()) {
    if (entry.message_template.starts_with("Skipping rule"))
      outcome.skipped.push_back(entry.args[0]);
  }
  return outcome;
}

std::string Describe(const std::vector<domain::RulePtr>& rules) {
  std::string text;
  for (const domain::RulePtr& rule : rules) {
    text += "\n  " + std::to_string(rule->Id()) + " p" + std::to_string(rule->Priority()) + " " +
            rule->GetPatternType().DisplayName() + (rule->Type() == RuleType::App ? " app" : "") +
            " [" + rule->Pattern() + "]";
  }
  return text;
}

// A subject that often holds some rule's text, so that rules match often enough to tell.
std::string SubjectFrom(std::mt19937& random, const std::vector<domain::RulePtr>& rules) {
  std::string middle = RandomText(random, 3);
  if (!rules.empty() && random() % 4 != 0) {
    middle.clear();
    for (char c : rules[random() % rules.size()]->Pattern()) {
      if (c == '*')
        middle += RandomText(random, 2);
      else if (c != '^' && c != '$')
        middle += c;
    }
  }
  return RandomText(random, 2) + middle + RandomText(random, 2);
}

// The set finds its candidates through an index of the text each rule needs; whatever the
// rules and subjects, it must answer as trying every rule in order does, and log the same
// patterns that do not compile, both as kept in memory and as written for a snapshot.
TEST(RuleSetTest, MatchesAsTryingEveryRuleInOrderOnRandomRuleSets) {
  std::mt19937 random(1217);
  const PatternType* types[] = {&PatternType::Regex(), &PatternType::StartsWith(),
                                &PatternType::EndsWith(), &PatternType::Contains(),
                                &PatternType::Glob()};
  auto browser =
      std::make_shared<domain::Browser>("True", domain::BrowserType::Custom, "/bin/true");
  int compared = 0;
  int matched = 0;
  int skipped = 0;
  int app_matched = 0;
  for (int round = 0; round < 150; ++round) {
    RuleSet::Lists lists;
    lists.browsers = {browser};
    const int count = 1 + static_cast<int>(random() % 150);
    for (int id = 1; id <= count; ++id) {
      const PatternType& type = *types[random() % 5];
      const RuleType rule_type = random() % 5 == 0 ? RuleType::App : RuleType::Url;
      lists.rules.push_back(std::make_shared<domain::Rule>(id, static_cast<int>(random() % 6),
                                                           RandomText(random, 5, 2), type,
                                                           rule_type, browser->Id(), std::nullopt));
    }
    for (RuleSet::Codes codes : {RuleSet::Codes::kCheck, RuleSet::Codes::kSerialise}) {
      RegexCache cache;
      auto set = RuleSet::Decode(RuleSet::Encode(lists, codes, cache));
      for (int s = 0; s < 20; ++s) {
        const Subjects subjects{SubjectFrom(random, lists.rules), SubjectFrom(random, lists.rules)};
        const Outcome expected = TryEveryRule(lists.rules, subjects);
        ASSERT_EQ(MatchInSet(*set, subjects, cache), expected)
            << "round " << round << " url [" << subjects.url << "] app [" << subjects.app << "]"
            << Describe(lists.rules);
        ++compared;
        matched += expected.rule_id ? 1 : 0;
        app_matched +=
            expected.rule_id && lists.rules[*expected.rule_id - 1]->Type() == RuleType::App;
        skipped += expected.skipped.empty() ? 0 : 1;
      }
    }
  }
  // Matches, misses and logged patterns all occurred often enough to mean something.
  EXPECT_GT(matched, 1000);
  EXPECT_GT(compared - matched, 300);
  EXPECT_GT(skipped, 300);
  EXPECT_GT(app_matched, 100);
}

// Ties keep storage order and a rule filed under a rarely held text still wins over a
// lower-priority rule that every URL matches.
TEST(RuleSetTest, IndexedRulesKeepTheirPlaceInMatchingOrder) {
  auto browser =
      std::make_shared<domain::Browser>("True", domain::BrowserType::Custom, "/bin/true");
  RuleSet::Lists lists;
  lists.browsers = {browser};
  auto rule = [&](int id, int priority, std::string pattern, const PatternType& type) {
    lists.rules.push_back(std::make_shared<domain::Rule>(
        id, priority, std::move(pattern), type, RuleType::Url, browser->Id(), std::nullopt));
  };
  rule(1, 0, ".*", PatternType::Regex());
  rule(2, 5, "example.com", PatternType::Contains());
  rule(3, 5, "https://www.example", PatternType::StartsWith());
  rule(4, 9, "^https://[a-z]+\\.other\\.org/", PatternType::Regex());
  RegexCache cache;
  auto set = RuleSet::Decode(RuleSet::Encode(lists, RuleSet::Codes::kSerialise, cache));
  const std::pair<std::string, int> cases[] = {
      {"https://www.example.com/", 2},
      {"https://www.example.net/", 3},
      {"https://docs.other.org/x", 4},
      {"https://www.other.org.example.com/", 2},
      {"ftp://nowhere", 1},
  };
  for (const auto& [url, id] : cases) {
    fakes::RecordingLogger logger;
    auto found = set->Match(url, "", logger, cache);
    ASSERT_TRUE(found) << url;
    EXPECT_EQ(found->rule->Id(), id) << url;
  }
}

}  // namespace
}  // namespace quillbend::application
