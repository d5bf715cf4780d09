#include "domain/find_replacer.h"

#include <gtest/gtest.h>

#include <ostream>

#include "domain/browser.h"

namespace quillbend::domain {
namespace {

struct ReplaceCase {
  const char* label;
  std::string input;
  std::string pattern;
  PatternType type;
  std::string template_text;
  std::string expected;
  friend void PrintTo(const ReplaceCase& c, std::ostream* os) { *os << c.label; }
};

class FindReplacerReplaceTest : public testing::TestWithParam<ReplaceCase> {};

TEST_P(FindReplacerReplaceTest, ExpandsTheTemplateForEveryMatch) {
  const ReplaceCase& c = GetParam();
  EXPECT_EQ(FindReplacer::Replace(c.input, c.pattern, c.type, c.template_text), c.expected);
  // The precompiled form gives the same.
  const Regex regex(PatternType::ToRegex(c.type, c.pattern));
  EXPECT_EQ(FindReplacer::Replace(c.input, regex, c.template_text), c.expected);
}

const char kRedirect[] =
    "https://out.example/l?url=https%3A%2F%2Fexample.com%2Fa%3Fb%3D1%26c%3D%C3%A9&src=mail";
const char kRedirectPattern[] = R"(^https://out\.example/l\?url=([^&]*)(&.*)?$)";

INSTANTIATE_TEST_SUITE_P(
    Templates, FindReplacerReplaceTest,
    testing::Values(
        ReplaceCase{"UnescapesTheWrappedAddress", kRedirect, kRedirectPattern, PatternType::Regex(),
                    "unescape($1)", "https://example.com/a?b=1&c=\xC3\xA9"},
        ReplaceCase{"RawGroup", kRedirect, kRedirectPattern, PatternType::Regex(), "$1",
                    "https%3A%2F%2Fexample.com%2Fa%3Fb%3D1%26c%3D%C3%A9"},
        ReplaceCase{"TextAroundReferences", "k=v", "(\\w)=(\\w)", PatternType::Regex(),
                    "[$2|$1|$0]", "[v|k|k=v]"},
        ReplaceCase{"EveryMatch", "a1b22c", "(\\d+)", PatternType::Regex(), "<$1>", "a<1>b<22>c"},
        ReplaceCase{"MissingGroupIsEmpty", "abc", "(b)", PatternType::Regex(), "[$3]", "a[]c"},
        ReplaceCase{"UnsetGroupIsEmpty", "abc", "(x)?b", PatternType::Regex(), "[$1|unescape($1)]",
                    "a[|]c"},
        ReplaceCase{"LargestIntGroupIsEmpty", "abc", "(b)", PatternType::Regex(), "[$2147483647]",
                    "a[]c"},
        ReplaceCase{"OverflowingGroupIsEmpty", "abc", "(b)", PatternType::Regex(),
                    "[$99999999999999999999]", "a[]c"},
        ReplaceCase{"OnlyAsciiDigitsAreGroupNumbers", "abc", "(b)", PatternType::Regex(),
                    "[$\xD9\xA1]", "a[$\xD9\xA1]c"},
        ReplaceCase{"LeadingZeros", "abc", "(b)", PatternType::Regex(), "[$001]", "a[b]c"},
        ReplaceCase{"DollarWithoutDigitsIsText", "abc", "(b)", PatternType::Regex(), "$x$$1$",
                    "a$x$b$c"},
        ReplaceCase{"UnclosedUnescapeIsText", "a%41c", "a(.*)c", PatternType::Regex(),
                    "unescape($1", "unescape(%41"},
        ReplaceCase{"UnescapeIsCaseSensitive", "a%41c", "a(.*)c", PatternType::Regex(),
                    "Unescape($1)", "Unescape(%41)"},
        ReplaceCase{"EmptyTemplateDeletes", "a-b-c", "-", PatternType::Regex(), "", "abc"},
        // Text taken from the URL is never read as a reference.
        ReplaceCase{"UnescapedDollarStaysText", "go?u=%241&x=y", "u=([^&]*)", PatternType::Regex(),
                    "u=unescape($1)", "go?u=$1&x=y"},
        ReplaceCase{"RawDollarStaysText", "a$2b", "a(.*)b", PatternType::Regex(), "$1|$1", "$2|$2"},
        ReplaceCase{"ReferenceBuiltAcrossTemplateAndValue", "x2y", "x(\\d)(y)",
                    PatternType::Regex(), "$unescape($1)", "$2"},
        ReplaceCase{"StartsWithEscapesPattern", "http://a.b/(x)", "http://a.b/(",
                    PatternType::StartsWith(), "https://a.b/[", "https://a.b/[x)"},
        ReplaceCase{"GlobWholeUrl", "http://www.example.com/a", "http://*example.com*",
                    PatternType::Glob(), "https://example.org$1", "https://example.org"},
        ReplaceCase{"ContainsReplacesWholeInput", "xx-abc-yy", "abc", PatternType::Contains(),
                    "[$0]", "[xx-abc-yy]"},
        ReplaceCase{"NonAsciiTemplate", "a", "a", PatternType::Regex(), "\xC3\xA9$0",
                    "\xC3\xA9"
                    "a"}),
    [](const testing::TestParamInfo<ReplaceCase>& param_info) { return param_info.param.label; });

TEST(FindReplacerTest, UnescapeDecodesUtf8AndKeepsTheRest) {
  const std::pair<std::string, std::string> cases[] = {
      {"a%20b", "a b"},
      {"a+b", "a+b"},
      {"%41%42", "AB"},
      {"%c3%a9", "\xC3\xA9"},
      {"%E2%82%AC", "\xE2\x82\xAC"},
      {"%F0%9F%98%80", "\xF0\x9F\x98\x80"},
      {"%25", "%"},
      {"%2541", "%41"},  // decoded once only
      {"%%41", "%A"},
      {"%", "%"},
      {"%4", "%4"},
      {"%zz", "%zz"},
      {"%C3", "%C3"},  // cut-off sequence
      {"%C3x", "%C3x"},
      {"%E2%82", "%E2%82"},
      {"%E2%82%41", "%E2%82A"},
      {"%FF%41", "%FFA"},            // never valid in UTF-8
      {"%C0%AF", "%C0%AF"},          // overlong "/"
      {"%ED%A0%80", "%ED%A0%80"},    // surrogate
      {"%c3%A9%c3", "\xC3\xA9%c3"},  // keeps the original spelling
      {"\xC3\xBC%20", "\xC3\xBC "},  // raw non-ASCII passes through
      {"%00", std::string(1, '\0')},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(FindReplacer::Unescape(text), expected) << text;
  }
}

TEST(FindReplacerTest, InvalidExpressionIsRaised) {
  EXPECT_THROW(FindReplacer::Replace("abc", "(", PatternType::Regex(), "x"), RegexError);
  EXPECT_THROW(FindReplacer::Replace("abc", "*(", PatternType::Glob(), "x"), RegexError);
  // Escaped types cannot produce an invalid expression.
  EXPECT_EQ(FindReplacer::Replace("a(b", "(", PatternType::Contains(), "x"), "x");
}

Filter MakeFilter(std::string pattern, PatternType type, std::string template_text,
                  bool enabled = true) {
  return Filter(0, 0, enabled, "f", std::move(pattern), std::move(type), std::move(template_text));
}

TEST(FilterTest, TryApplyReportsWhetherTheUrlChanged) {
  const std::string url = "http://example.com/";
  const struct {
    const char* label;
    Filter filter;
    bool changed;
    std::string result;
  } cases[] = {
      {"NoMatch", MakeFilter("nomatch", PatternType::Regex(), "x"), false, url},
      {"SameText", MakeFilter("example", PatternType::Regex(), "$0"), false, url},
      {"Rewrites", MakeFilter("http:", PatternType::StartsWith(), "https:"), true,
       "https://example.com/"},
  };
  for (const auto& c : cases) {
    const auto [changed, result] = Filter::TryApply(c.filter, url);
    EXPECT_EQ(changed, c.changed) << c.label;
    EXPECT_EQ(result, c.result) << c.label;
  }
}

class FilterApplyTest : public testing::Test {
 protected:
  const std::string url_ = "a";
  const FilterPtr unchanged_ =
      std::make_shared<Filter>(MakeFilter("zzz", PatternType::Regex(), "q"));
  const FilterPtr a_to_b_ = std::make_shared<Filter>(MakeFilter("a", PatternType::Regex(), "b"));
  const FilterPtr a_to_c_ = std::make_shared<Filter>(MakeFilter("a", PatternType::Regex(), "c"));
  const FilterPtr b_to_d_ = std::make_shared<Filter>(MakeFilter("b", PatternType::Regex(), "d"));
  const FilterPtr broken_ = std::make_shared<Filter>(MakeFilter("(", PatternType::Regex(), "x"));
};

TEST_F(FilterApplyTest, FirstChangingFilterWinsAndFiltersAreNotChained) {
  EXPECT_EQ(Filter::Apply({unchanged_, a_to_b_, a_to_c_}, url_),
            (std::pair<bool, std::string>{true, "b"}));
  EXPECT_EQ(Filter::Apply({a_to_b_, b_to_d_}, url_), (std::pair<bool, std::string>{true, "b"}));
  EXPECT_EQ(Filter::Apply({b_to_d_, a_to_c_}, url_), (std::pair<bool, std::string>{true, "c"}));
}

TEST_F(FilterApplyTest, NoChangeGivesTheUrlBack) {
  EXPECT_EQ(Filter::Apply({}, url_), (std::pair<bool, std::string>{false, "a"}));
  EXPECT_EQ(Filter::Apply({unchanged_, b_to_d_, nullptr}, url_),
            (std::pair<bool, std::string>{false, "a"}));
}

TEST_F(FilterApplyTest, IgnoresIsEnabled) {
  a_to_b_->SetIsEnabled(false);
  EXPECT_EQ(Filter::Apply({a_to_b_}, url_), (std::pair<bool, std::string>{true, "b"}));
}

TEST_F(FilterApplyTest, BrokenPatternIsRaisedUnlessAnEarlierFilterWon) {
  EXPECT_THROW(Filter::Apply({unchanged_, broken_, a_to_b_}, url_), RegexError);
  EXPECT_EQ(Filter::Apply({a_to_b_, broken_}, url_), (std::pair<bool, std::string>{true, "b"}));
}

}  // namespace
}  // namespace quillbend::domain
