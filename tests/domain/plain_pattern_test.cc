#include "domain/plain_pattern.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "domain/regex.h"

namespace quillbend::domain {
namespace {

// Pieces that make patterns and subjects interesting to the engine: expression characters,
// every line break it may know, multi-byte and ill-formed UTF-8.
const std::vector<std::string> kPieces = {"a",
                                          "b",
                                          "ab",
                                          "x.y",
                                          "/",
                                          ".",
                                          "*",
                                          "**",
                                          "?",
                                          "+",
                                          "$",
                                          "^",
                                          "(",
                                          ")",
                                          "[",
                                          "]",
                                          "{1}",
                                          "|",
                                          "\\",
                                          " ",
                                          "-",
                                          "\xC3\xA9",
                                          "\xE2\x82\xAC",
                                          "\n",
                                          "\r",
                                          "\r\n",
                                          "\v",
                                          "\f",
                                          "\xC2\x85",
                                          "\xE2\x80\xA8",
                                          "\xE2\x80\xA9",
                                          "\xFF",
                                          "\xC3",
                                          "\xED\xA0\x80",
                                          "\x01",
                                          std::string(1, '\0'),
                                          "%2F"};

std::string RandomText(std::mt19937& random, int max_pieces) {
  std::uniform_int_distribution<int> count(0, max_pieces);
  std::uniform_int_distribution<std::size_t> piece(0, kPieces.size() - 1);
  std::string text;
  for (int i = count(random); i > 0; --i) text += kPieces[piece(random)];
  return text;
}

// A subject that often holds the pattern's text (or its glob pieces) somewhere.
std::string SubjectFor(std::mt19937& random, const std::string& pattern) {
  std::string middle = pattern;
  if (random() % 2 == 0) {
    std::string replaced;
    for (char c : pattern) {
      if (c == '*')
        replaced += RandomText(random, 2);
      else
        replaced += c;
    }
    middle = replaced;
  }
  if (random() % 4 == 0) middle = RandomText(random, 4);
  return RandomText(random, 3) + middle + RandomText(random, 3);
}

// Given random patterns of the plain types and random subjects, the plain answer must be the
// engine's wherever a plain answer is given: for every subject but a glob's that is not plain
// (line breaks and ill-formed UTF-8 included).
TEST(PlainPatternTest, AnswersAsTheEngineDoesOnRandomPatternsAndSubjects) {
  std::mt19937 random(20261217);
  const PatternType types[] = {PatternType::StartsWith(), PatternType::EndsWith(),
                               PatternType::Contains(), PatternType::Glob()};
  int compared = 0;
  int matched = 0;
  int matched_not_plain = 0;
  int failed_not_plain = 0;
  for (int round = 0; round < 8000; ++round) {
    const PatternType& type = types[round % 4];
    const std::string pattern = RandomText(random, 4);
    const PlainPattern plain = PlainPattern::Of(type, pattern);
    if (plain.GetKind() == PlainPattern::Kind::kNone) continue;
    const Regex regex(PatternType::ToRegex(type, pattern));  // a plain pattern always compiles
    for (int s = 0; s < 8; ++s) {
      const std::string subject = SubjectFor(random, pattern);
      const bool plain_subject = PlainPattern::IsPlainSubject(subject);
      if (!plain_subject && type == PatternType::Glob()) continue;
      const bool expected = regex.Search(subject);
      ASSERT_EQ(PlainPattern::Matches(plain.GetKind(), pattern, subject, plain_subject), expected)
          << type.DisplayName() << " pattern [" << pattern << "] subject [" << subject << "]";
      ++compared;
      matched += expected ? 1 : 0;
      if (!plain_subject) ++(expected ? matched_not_plain : failed_not_plain);
    }
  }
  // Both answers occurred often enough, for plain subjects and others, for the comparison to
  // mean something.
  EXPECT_GT(compared, 10000);
  EXPECT_GT(matched, 2000);
  EXPECT_GT(compared - matched, 2000);
  EXPECT_GT(matched_not_plain, 500);
  EXPECT_GT(failed_not_plain, 500);
}

struct PlainCase {
  const char* name;
  PatternType type;
  std::string pattern;
  PlainPattern::Kind kind;
};

TEST(PlainPatternTest, OnlyTextTestsArePlain) {
  const PlainCase cases[] = {
      {"StartsWith", PatternType::StartsWith(), "https://a.test/(x)",
       PlainPattern::Kind::kStartsWith},
      {"EndsWith", PatternType::EndsWith(), ".pdf", PlainPattern::Kind::kEndsWith},
      {"Contains", PatternType::Contains(), "a+b", PlainPattern::Kind::kContains},
      {"LiteralGlob", PatternType::Glob(), "*example*/x", PlainPattern::Kind::kGlob},
      {"GlobWithDot", PatternType::Glob(), "*.example.com/*", PlainPattern::Kind::kNone},
      {"GlobWithClass", PatternType::Glob(), "a[bc]", PlainPattern::Kind::kNone},
      {"Regex", PatternType::Regex(), "abc", PlainPattern::Kind::kNone},
      {"IllFormedUtf8", PatternType::Contains(), "a\xFF", PlainPattern::Kind::kNone},
  };
  for (const PlainCase& c : cases) {
    EXPECT_EQ(PlainPattern::Of(c.type, c.pattern).GetKind(), c.kind) << c.name;
  }
}

TEST(PlainPatternTest, SubjectsWithLineBreaksOrIllFormedUtf8GoToTheEngine) {
  for (const std::string& subject : std::vector<std::string>{
           "a\nb", "a\r", "\v", "\f", "a\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xFF", "a\xC3",
           "\xED\xA0\x80", std::string("a\0b", 3)}) {
    EXPECT_FALSE(PlainPattern::IsPlainSubject(subject)) << subject;
  }
  for (const std::string subject : {"", "https://caf\xC3\xA9.test/?q=a b\t", "\x01\x7F"}) {
    EXPECT_TRUE(PlainPattern::IsPlainSubject(subject)) << subject;
  }
}

struct LiteralCase {
  std::string expression;
  std::optional<std::string> literal;
};

TEST(RequiredLiteralTest, ClaimsOnlyTextEveryMatchHolds) {
  const LiteralCase cases[] = {
      {"^https?://(www\\.)?site12\\.example/path[0-9]+$", "site12.example/path"},
      {"abc", "abc"},
      {"ab?c", "a"},
      {"ab{2}cd", "cd"},
      {"x\\.y\\/z", "x.y/z"},
      {"caf\xC3\xA9+s", "caf"},
      {"a\\d+bcd", "bcd"},
      {"[a-z]+\\]xy", "]xy"},
      {"[]ab]cd", "cd"},
      {"(a|b)cde", "cde"},
      {"a|bcd", std::nullopt},
      {"(?i)abc", std::nullopt},
      {"x(?:ab)yz", std::nullopt},
      {"\\Qab\\E?", std::nullopt},
      {"\\x41bc", std::nullopt},
      {"\\1abc", std::nullopt},
      {"foo{(x)|bar}", std::nullopt},
      {".*", std::nullopt},
      {"", std::nullopt},
      {"^.*a\\+b.*$", "a+b"},
  };
  for (const LiteralCase& c : cases) {
    EXPECT_EQ(RequiredLiteral(c.expression), c.literal) << c.expression;
  }
}

// Given random expressions made of the pieces, whenever one matches a subject the text claimed
// for it must be in that subject.
TEST(RequiredLiteralTest, EveryMatchHoldsTheClaimedTextOnRandomExpressions) {
  std::mt19937 random(1217);
  int checked = 0;
  for (int round = 0; round < 3000; ++round) {
    const std::string expression = RandomText(random, 5);
    const std::optional<std::string> literal = RequiredLiteral(expression);
    if (!literal) continue;
    std::optional<Regex> regex;
    try {
      regex.emplace(expression);
    } catch (const RegexError&) {
      continue;
    }
    for (int s = 0; s < 8; ++s) {
      const std::string subject = SubjectFor(random, expression);
      if (regex->Search(subject)) {
        ASSERT_NE(subject.find(*literal), std::string::npos)
            << "expression [" << expression << "] subject [" << subject << "]";
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 500);
}

}  // namespace
}  // namespace quillbend::domain
