#include "domain/pattern_type.h"

#include <gtest/gtest.h>

#include <ostream>

#include "domain/regex.h"

namespace quillbend::domain {
namespace {

TEST(PatternTypeTest, AllListsTheFiveInOrder) {
  std::vector<std::string> names;
  for (const PatternType& type : PatternType::All()) names.push_back(type.DisplayName());
  EXPECT_EQ(names,
            (std::vector<std::string>{"Starts With", "Ends With", "Contains", "Regex", "Glob"}));
  EXPECT_EQ(PatternType::Glob().ToString(), "PatternType { DisplayName = Glob }");
  EXPECT_EQ(PatternType("Regex"), PatternType::Regex());
  EXPECT_NE(PatternType("regex"), PatternType::Regex());
}

TEST(PatternTypeTest, FromNameIgnoresCaseAndFallsBackToGlob) {
  const std::pair<const char*, PatternType> cases[] = {
      {"regex", PatternType::Regex()},        {"STARTS WITH", PatternType::StartsWith()},
      {"Ends With", PatternType::EndsWith()}, {"contains", PatternType::Contains()},
      {"Glob", PatternType::Glob()},          {"", PatternType::Glob()},
      {"Wildcard", PatternType::Glob()},      {"Regex ", PatternType::Glob()},
      {"StartsWith", PatternType::Glob()},
  };
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(PatternType::FromName(name), expected) << name;
  }
}

struct ToRegexCase {
  const char* label;
  PatternType type;
  std::string pattern;
  std::vector<std::string> matches;
  std::vector<std::string> misses;
  friend void PrintTo(const ToRegexCase& c, std::ostream* os) { *os << c.label; }
};

class ToRegexTest : public testing::TestWithParam<ToRegexCase> {};

TEST_P(ToRegexTest, BuildsAnExpressionThatMatchesAsTheTypeSays) {
  const ToRegexCase& c = GetParam();
  const Regex regex(PatternType::ToRegex(c.type, c.pattern));
  for (const std::string& s : c.matches)
    EXPECT_TRUE(regex.Search(s)) << regex.Pattern() << " / " << s;
  for (const std::string& s : c.misses)
    EXPECT_FALSE(regex.Search(s)) << regex.Pattern() << " / " << s;
}

// Every ASCII character that means something to a regular expression, plus white space.
const std::string kMeta = "^$.|?*+()[]{}\\/-#&~=!<>:, \t\r\n\f\v'\"`@%;_";

INSTANTIATE_TEST_SUITE_P(
    Cases, ToRegexTest,
    testing::Values(
        ToRegexCase{"StartsWithIsLiteral",
                    PatternType::StartsWith(),
                    "a.b",
                    {"a.bc", "a.b"},
                    {"axb", "xa.b"}},
        ToRegexCase{
            "EndsWithIsLiteral", PatternType::EndsWith(), "a.b", {"xa.b"}, {"a.bx", "xaxb"}},
        ToRegexCase{
            "ContainsIsLiteral", PatternType::Contains(), "a+b", {"xa+by", "a+b"}, {"aab", "ab"}},
        ToRegexCase{"ContainsEmptyMatchesAll", PatternType::Contains(), "", {"", "anything"}, {}},
        ToRegexCase{"StartsWithEveryMetacharacter",
                    PatternType::StartsWith(),
                    kMeta,
                    {kMeta, kMeta + "tail"},
                    {"x" + kMeta, kMeta.substr(1)}},
        ToRegexCase{"EndsWithEveryMetacharacter",
                    PatternType::EndsWith(),
                    kMeta,
                    {kMeta, "head" + kMeta},
                    {kMeta + "x"}},
        ToRegexCase{"ContainsEveryMetacharacter",
                    PatternType::Contains(),
                    kMeta,
                    {"pre" + kMeta + "post"},
                    {"pre" + kMeta.substr(0, 5) + "post"}},
        ToRegexCase{"StartsWithNonAscii",
                    PatternType::StartsWith(),
                    "h\xC3\xA9.",
                    {"h\xC3\xA9.x"},
                    {"h\xC3\xA9x", "he."}},
        ToRegexCase{"GlobKeepsRegexMeaning", PatternType::Glob(), "a.b", {"axb", "a.b"}, {"ab"}},
        ToRegexCase{"GlobQuestionMarkIsOptional",
                    PatternType::Glob(),
                    "colou?r",
                    {"color", "colour"},
                    {"colr"}},
        ToRegexCase{"GlobStarIsAnything",
                    PatternType::Glob(),
                    "*.example.*",
                    {"https://www.example.com/"},
                    {"https://www.example"}},
        ToRegexCase{"RegexUnchanged",
                    PatternType::Regex(),
                    "^https?://(www\\.)?x\\.com$",
                    {"http://x.com", "https://www.x.com"},
                    {"https://x.com/a"}},
        ToRegexCase{"UnknownTypeIsRegex", PatternType("Other"), "^a.c$", {"abc"}, {"abcd"}}),
    [](const testing::TestParamInfo<ToRegexCase>& param_info) { return param_info.param.label; });

TEST(PatternTypeTest, ToRegexTextForGlobAndUnescapedTypes) {
  EXPECT_EQ(PatternType::ToRegex(PatternType::Glob(), "*.example.*"), ".*.example..*");
  EXPECT_EQ(PatternType::ToRegex(PatternType::Contains(), ""), "^.*.*$");
  EXPECT_EQ(PatternType::ToRegex(PatternType::Regex(), "a(b"), "a(b");
}

TEST(PatternTypeTest, ToRegexOverABufferWritesTheSameTextWhateverItHeld) {
  const std::pair<PatternType, std::string> cases[] = {
      {PatternType::StartsWith(), "a.b"},
      {PatternType::EndsWith(), std::string("\t\x01\x7F \xC3\xA9\0", 7)},
      {PatternType::Contains(), kMeta},
      {PatternType::Contains(), ""},
      {PatternType::Glob(), "**.example.*/a*"},
      {PatternType::Glob(), "no stars"},
      {PatternType::Regex(), "^a(b|c)$"},
  };
  std::string buffer = std::string(300, 'x');  // longer than any expression below
  for (const auto& [type, pattern] : cases) {
    PatternType::ToRegex(type, pattern, buffer);
    EXPECT_EQ(buffer, PatternType::ToRegex(type, pattern)) << type.ToString() << " " << pattern;
  }
  PatternType::ToRegex(PatternType::EndsWith(), std::string("\t\x01\x7F \xC3\xA9\0", 7), buffer);
  EXPECT_EQ(buffer, std::string("\\t\\x01\\x7F\\ \xC3\xA9\\x00$"));
}

TEST(PatternTypeTest, DetectGuessesFromAnchorsAndStars) {
  const std::pair<const char*, PatternType> cases[] = {
      {"^.*example.*$", PatternType::Contains()},
      {"^.*$", PatternType::Contains()},
      {"^https://", PatternType::StartsWith()},
      {"^https://x.com$", PatternType::StartsWith()},
      {"  ^https://", PatternType::StartsWith()},
      {"\xC2\xA0^x\xE3\x80\x80", PatternType::StartsWith()},  // no-break and ideographic spaces
      {".pdf$", PatternType::EndsWith()},
      {".pdf$  ", PatternType::EndsWith()},
      {"example", PatternType::Regex()},
      {"", PatternType::Regex()},
      {"a.*b", PatternType::Regex()},
      {"*.example.*", PatternType::Regex()},
      {"*.example.com", PatternType::Glob()},
      {"*", PatternType::Glob()},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(PatternType::Detect(text), expected) << "'" << text << "'";
  }
}

}  // namespace
}  // namespace quillbend::domain
