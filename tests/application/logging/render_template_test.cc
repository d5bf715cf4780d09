#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <ostream>

#include "application/logging/logger.h"

namespace quillbend::application {
namespace {

struct RenderCase {
  const char* name;
  const char* message_template;
  std::vector<std::string> args;
  const char* expected;
  friend void PrintTo(const RenderCase& c, std::ostream* os) { *os << c.name; }
};

class RenderTemplateTest : public ::testing::TestWithParam<RenderCase> {};

TEST_P(RenderTemplateTest, Renders) {
  const RenderCase& c = GetParam();
  EXPECT_EQ(RenderTemplate(c.message_template, c.args), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderTemplateTest,
    ::testing::Values(RenderCase{"PositionalNotByName",
                                 "Filtered URL: {url} -> {filteredUrl}",
                                 {"a", "b"},
                                 "Filtered URL: a -> b"},
                      RenderCase{"SameNameTwice", "{x} and {x}", {"1", "2"}, "1 and 2"},
                      RenderCase{"ArgumentBracesNotRescanned",
                                 "No match for URL: {url}",
                                 {"https://h/{url}{0}%7B{{"},
                                 "No match for URL: https://h/{url}{0}%7B{{"},
                      RenderCase{"FormatIgnoredForText", "At {when:HH:mm}", {"noon"}, "At noon"},
                      RenderCase{"Alignment", "[{a,5}|{b,-4}]", {"ab", "c"}, "[   ab|c   ]"},
                      RenderCase{"CaptureMarkers", "{@obj} {$text}", {"o", "t"}, "o t"},
                      RenderCase{"DoubledBracesAreSingle", "{{x}} }} {{", {"unused"}, "{x} } {"},
                      RenderCase{"MissingArgumentStaysAsWritten",
                                 "Opening {browserName} from '{app}'",
                                 {"Firefox"},
                                 "Opening Firefox from '{app}'"},
                      RenderCase{
                          "NotAPlaceholderIsText",
                          "LaunchAsync(https://h/?q={\"a\":1}, {}, { x }, {a b}, {unclosed)",
                          {},
                          "LaunchAsync(https://h/?q={\"a\":1}, {}, { x }, {a b}, {unclosed)"},
                      RenderCase{"LoneClosingBraceIsText", "a}b", {}, "a}b"},
                      RenderCase{"TrailingBlankKept",
                                 "Ensure its command '{c}' exists. ",
                                 {"x"},
                                 "Ensure its command 'x' exists. "},
                      RenderCase{"Utf8Untouched", "{a} – ü", {"日本"}, "日本 – ü"}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

}  // namespace
}  // namespace quillbend::application
