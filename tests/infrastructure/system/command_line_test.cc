/*
 * Check how argument lists become one command-line string and back. `JoinArguments` glues members
 * with single blanks, and `SplitCommandLine` follows the Windows rules for quotes and backslashes.
 * `QuoteArgument` must produce text that splits back to exactly the original argument, even with
 * another argument after it.
 */
#include "infrastructure/system/command_line.h"
#include "fakes/case_names.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

namespace quillbend::infrastructure {
namespace {

using ::testing::ElementsAreArray;

// An empty member still adds its blank, so two blanks appear between "P 1" and "u".
TEST(JoinArgumentsTest, JoinsWithOneBlankAndKeepsEmptyMembers) {
  EXPECT_EQ(JoinArguments({}), "");
  EXPECT_EQ(JoinArguments({""}), "");
  EXPECT_EQ(JoinArguments({"a"}), "a");
  EXPECT_EQ(JoinArguments({"--profile-directory=\"P 1\"", "", "\"u\""}),
            "--profile-directory=\"P 1\"  \"u\"");
}

// Only the input text is printed when a case fails, not the expected list.
struct SplitCase {
  const char* text;
  std::vector<std::string> arguments;
  friend void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(std::string(c.text));
  }
};

class SplitCommandLineTest : public ::testing::TestWithParam<SplitCase> {};

// Backslashes count only before a quote. For example, a\\"b c" gives a\b c: two backslashes become
// one and the quote opens. An odd count such as a\"b yields a literal quote. A doubled quote
// inside quotes also gives one quote, an unclosed quote runs to the end, and a trailing backslash
// is kept.
TEST_P(SplitCommandLineTest, FollowsTheWindowsRules) {
  EXPECT_THAT(SplitCommandLine(GetParam().text), ElementsAreArray(GetParam().arguments))
      << "text: " << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitCommandLineTest,
    ::testing::Values(
        SplitCase{"", {}}, SplitCase{"  \t ", {}}, SplitCase{"a b\tc", {"a", "b", "c"}},
        SplitCase{"a   b", {"a", "b"}}, SplitCase{"\"\"", {""}},
        SplitCase{"a \"\" b", {"a", "", "b"}}, SplitCase{"\"a b\" c", {"a b", "c"}},
        SplitCase{"--profile-directory=\"Profile 1\"  \"https://x.test/\"",
                  {"--profile-directory=Profile 1", "https://x.test/"}},
        SplitCase{"-P \"work\"  \"u\"", {"-P", "work", "u"}}, SplitCase{"a\"b c\"d", {"ab cd"}},
        SplitCase{"C:\\dir\\x.exe", {"C:\\dir\\x.exe"}}, SplitCase{"a\\\\b", {"a\\\\b"}},
        SplitCase{"a\\\"b", {"a\"b"}}, SplitCase{"a\\\\\"b c\"", {"a\\b c"}},
        SplitCase{"a\\\\\\\"b", {"a\\\"b"}}, SplitCase{"\"x\\\\\" y", {"x\\", "y"}},
        SplitCase{"\"x\\\" y\"", {"x\" y"}}, SplitCase{"\"a\"\"b\"", {"a\"b"}},
        SplitCase{"\"unterminated arg", {"unterminated arg"}},
        SplitCase{"trailing\\", {"trailing\\"}}),
    fakes::NumberedCaseName([](const SplitCase& c) { return c.text; }));

struct QuoteCase {
  const char* text;
  const char* quoted;
  friend void PrintTo(const QuoteCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(std::string(c.text));
  }
};

class QuoteArgumentTest : public ::testing::TestWithParam<QuoteCase> {};

// Splitting `quoted` plus " next" fails if trailing backslashes were not doubled, since the
// closing quote would then be escaped.
TEST_P(QuoteArgumentTest, QuotesAndSplitsBackToOneArgument) {
  const std::string quoted = QuoteArgument(GetParam().text);
  EXPECT_EQ(quoted, GetParam().quoted);
  EXPECT_THAT(SplitCommandLine(quoted), ElementsAreArray({std::string(GetParam().text)}));
  // Followed by another argument, the quoted text must still end where it should.
  EXPECT_THAT(SplitCommandLine(quoted + " next"),
              ElementsAreArray({std::string(GetParam().text), std::string("next")}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuoteArgumentTest,
    ::testing::Values(QuoteCase{"", "\"\""},
                      QuoteCase{"https://x.test/a b", "\"https://x.test/a b\""},
                      QuoteCase{"https://x.test/a\\", "\"https://x.test/a\\\\\""},
                      QuoteCase{"a\\\\", "\"a\\\\\\\\\""}, QuoteCase{"a\\b", "\"a\\b\""},
                      QuoteCase{"a\"b", "\"a\\\"b\""}, QuoteCase{"a\\\"b", "\"a\\\\\\\"b\""},
                      QuoteCase{"\" --evil \"", "\"\\\" --evil \\\"\""},
                      QuoteCase{"tab\there", "\"tab\there\""}),
    fakes::NumberedCaseName([](const QuoteCase& c) { return c.text; }));

}  // namespace
}  // namespace quillbend::infrastructure
