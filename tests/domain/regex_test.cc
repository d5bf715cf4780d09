#include "domain/regex.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace quillbend::domain {
namespace {

using testing::HasSubstr;

std::string ReplaceWith(const Regex& regex, std::string_view subject, const std::string& text) {
  return regex.ReplaceAll(subject, [&](const Regex::Match&) { return text; });
}

TEST(RegexTest, BadPatternThrowsWithTheEnginesMessage) {
  try {
    Regex regex("a(b");
    FAIL() << "compiled";
  } catch (const RegexError& e) {
    EXPECT_THAT(e.what(), HasSubstr("a(b"));
    EXPECT_THAT(e.what(), HasSubstr("missing closing parenthesis"));
  }
  EXPECT_THROW(Regex("*"), RegexError);
  EXPECT_THROW(Regex("x\xFF"), RegexError);  // a pattern must be UTF-8
}

TEST(RegexTest, SearchFindsAMatchAnywhere) {
  const struct {
    const char* pattern;
    std::string subject;
    bool expected;
  } cases[] = {
      {"example", "https://www.example.com/", true},
      {"^example", "https://www.example.com/", false},
      {"com/$", "https://www.example.com/", true},
      {"Example", "https://www.example.com/", false},  // case-sensitive
      {"(?i)Example", "https://www.example.com/", true},
      {"^.$", "\xC3\xA9", true},        // one character, two bytes
      {"^\\w+$", "caf\xC3\xA9", true},  // Unicode word characters
      {"abc", "abc\xFF", true},         // ill-formed UTF-8 does not fail
      {"^abc.$", "abc\xFF", false},     // ... but never matches
      {"a\\x00b", std::string("a\0b", 3), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Regex(c.pattern).Search(c.subject), c.expected) << c.pattern << " / " << c.subject;
  }
}

TEST(RegexTest, ReplaceAllStepsOverEmptyMatchesByWholeCharacters) {
  const struct {
    const char* pattern;
    std::string subject;
    std::string expected;
  } cases[] = {
      {"a", "banana", "b-n-n-"},
      {"x*", "abc", "-a-b-c-"},
      {"a*", "baaac", "-b--c-"},
      {"x*", "", "-"},
      {"x*", "h\xC3\xA9", "-h-\xC3\xA9-"},
      {"x*", "a\xFF", "-a-\xFF-"},
      {"$", "ab", "ab-"},
      {"nothing", "keep me", "keep me"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReplaceWith(Regex(c.pattern), c.subject, "-"), c.expected)
        << c.pattern << " / " << c.subject;
  }
}

TEST(RegexTest, MatchExposesGroupsAndAbsentOnes) {
  const Regex regex("(a)(x)?(b)");
  EXPECT_EQ(regex.GroupCount(), 3u);
  std::vector<std::string> seen;
  const std::string out = regex.ReplaceAll("zabz", [&](const Regex::Match& m) {
    EXPECT_EQ(m.Position(), 1u);
    EXPECT_EQ(m.Value(), "ab");
    EXPECT_EQ(m.Group(1), "a");
    EXPECT_EQ(m.Group(2), std::nullopt);  // took no part
    EXPECT_EQ(m.Group(3), "b");
    EXPECT_EQ(m.Group(4), std::nullopt);  // no such group
    EXPECT_EQ(m.Group(-1), std::nullopt);
    return std::string("<") + std::string(*m.Group(3)) + std::string(*m.Group(1)) + ">";
  });
  EXPECT_EQ(out, "z<ba>z");
}

TEST(RegexTest, DeepPatternsOutgrowTheDefaultJitStack) {
  const std::string subject(200'000, 'a');
  EXPECT_TRUE(Regex("^(?:(a)|b)*$").Search(subject));
  EXPECT_EQ(ReplaceWith(Regex("(a|b)+"), subject + "c", "-"), "-c");
}

TEST(RegexTest, OneCompiledObjectServesManyThreads) {
  const Regex regex("([a-z]+)=(\\d+)");
  std::vector<std::string> results(8);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < results.size(); ++t) {
    threads.emplace_back([&, t] {
      const std::string subject =
          "k" + std::to_string(t) + "=" + std::to_string(t) + "&v=" + std::to_string(t * 11);
      for (int i = 0; i < 2000; ++i) {
        results[t] = regex.ReplaceAll(subject, [](const Regex::Match& m) {
          return std::string(*m.Group(2)) + ":" + std::string(*m.Group(1));
        });
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (std::size_t t = 0; t < results.size(); ++t) {
    EXPECT_EQ(results[t], "k" + std::to_string(t) + "=" + std::to_string(t) + "&" +
                              std::to_string(t * 11) + ":v");
  }
}

TEST(RegexTest, MovedToObjectKeepsWorking) {
  Regex a("b+");
  Regex b(std::move(a));
  EXPECT_TRUE(b.Search("abbc"));
  Regex c("x");
  c = std::move(b);
  EXPECT_EQ(c.Pattern(), "b+");
  EXPECT_EQ(ReplaceWith(c, "abbc", "-"), "a-c");
}

}  // namespace
}  // namespace quillbend::domain
