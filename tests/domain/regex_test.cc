/*
 * Tests the Regex wrapper. Compile errors come out as RegexError carrying the pattern and the
 * engine's message, and Search reports a match anywhere in a UTF-8 subject. ReplaceAll calls a
 * callback for each match, which can read the match's position, value and groups. An expression
 * JIT-compiled when it is built is checked against one in JitMode::kOnSecondUse, which runs the
 * interpreter on its first use and JIT-compiles on its second. JitRefused sets a process-wide
 * switch through FailJitForTesting, so it must stay scoped and be restored before tests that
 * expect JIT.
 */
#include "domain/regex.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace quillbend::domain {
namespace {

using testing::HasSubstr;

// Runs a ReplaceAll whose callback ignores the match and always yields text, so each expected
// string below reads as the subject with every match turned into text.
std::string ReplaceWith(const Regex& regex, std::string_view subject, const std::string& text) {
  return regex.ReplaceAll(subject, [&](const Regex::Match&) { return text; });
}

// The message must quote the pattern and include the engine's own wording. An unbalanced
// quantifier must fail, and so must a pattern byte that is not UTF-8, although such bytes are
// accepted in subjects.
TEST(RegexTest, BadPatternThrowsWithTheEnginesMessage) {
  try {
    Regex regex("a(b");
    // Reached only when the constructor returned instead of throwing.
    FAIL() << "compiled";
  } catch (const RegexError& e) {
    EXPECT_THAT(e.what(), HasSubstr("a(b"));
    EXPECT_THAT(e.what(), HasSubstr("missing closing parenthesis"));
  }
  EXPECT_THROW(Regex("*"), RegexError);
  EXPECT_THROW(Regex("x\xFF"), RegexError);  // a pattern must be UTF-8
}

// Search is unanchored, so ^ and $ must be in the pattern. Matching is case-sensitive unless (?i)
// is given, and '.' and \w take whole UTF-8 characters. A subject byte that is not UTF-8 raises no
// error but matches no pattern character, so abc matches before it while abc. cannot. An embedded
// NUL is an ordinary character, so the subject is taken by its length.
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

// An empty match is replaced once at its position, then the scan steps one whole character. With
// x* over abc that gives -a-b-c-. With a* over baaac it gives an empty match before b, then aaa as
// one match, then empty matches before c and at the end: -b--c-. A lone invalid byte counts as one
// step, an empty subject gets one empty match, and no match leaves the subject unchanged.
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

// GroupCount counts capturing groups only. Group returns nullopt both for a group that took no
// part in the match and for any index outside the groups, negative ones included, so a callback
// must check it before dereferencing.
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
    // Swaps the two groups inside brackets; out shows that only the matched span ab was replaced.
    return std::string("<") + std::string(*m.Group(3)) + std::string(*m.Group(1)) + ">";
  });
  EXPECT_EQ(out, "z<ba>z");
}

// A 200,000-character subject drives these patterns far deeper than a small default JIT stack
// allows, and both the anchored Search and ReplaceAll must still succeed.
TEST(RegexTest, DeepPatternsOutgrowTheDefaultJitStack) {
  const std::string subject(200'000, 'a');
  EXPECT_TRUE(Regex("^(?:(a)|b)*$").Search(subject));
  // (a|b)+ takes all 200,000 a's as one match, leaving only the final c.
  EXPECT_EQ(ReplaceWith(Regex("(a|b)+"), subject + "c", "-"), "-c");
}

// Eight threads each run 2000 ReplaceAll calls on one const Regex. Each thread writes only its own
// results slot, so a wrong result points at state shared inside the Regex.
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

// The moved-from objects are never used again. Move assignment replaces c's own pattern x, so
// Pattern then reports b+.
TEST(RegexTest, MovedToObjectKeepsWorking) {
  Regex a("b+");
  Regex b(std::move(a));
  EXPECT_TRUE(b.Search("abbc"));
  Regex c("x");
  c = std::move(b);
  EXPECT_EQ(c.Pattern(), "b+");
  EXPECT_EQ(ReplaceWith(c, "abbc", "-"), "a-c");
}

// While alive, every JIT compilation in the process fails.
class JitRefused {
 public:
  // The constructor sets the switch and the destructor clears it, so refusal lasts exactly as long
  // as the object lives.
  JitRefused() { Regex::FailJitForTesting(true); }
  ~JitRefused() { Regex::FailJitForTesting(false); }
  JitRefused(const JitRefused&) = delete;
  JitRefused& operator=(const JitRefused&) = delete;
};

struct EngineCase {
  const char* pattern;
  std::string subject;
  bool matches;
};

// Matches and non-matches that lean on what the two engines must agree about: Unicode
// classes, ill-formed UTF-8, anchors before a final newline, empty matches, backtracking.
const EngineCase kEngineCases[] = {
    {"^https://host6\\.example\\.com", "https://host6.example.com/a", true},
    {"^https://host6\\.example\\.com", "https://host60example.com/a", false},
    {"^.*example\\.com.*$", "https://www.example.com/x", true},
    {"^.*example\\.com.*$", "https://www.example.com/x\nsecond line", false},
    {"com/$", "https://www.example.com/\n", true},
    {".*://.*.example.com/.*", "https://a.example.com/", true},
    {".*://.*.example.com/.*", "https://example.com/", false},
    {"^\\w+$", "caf\xC3\xA9", true},
    {"^abc.$", "abc\xFF", false},
    {"abc",
     "x\xFF"
     "abc",
     true},
    {"(?i)EXAMPLE", "https://example.com", true},
    {"^(a|ab)(c|bcd)(d*)$", "abcd", true},
    {"x*", "", true},
};

std::string Describe(const EngineCase& c) { return std::string(c.pattern) + " / " + c.subject; }

// Each engine case runs on an eager and a lazy Regex. The lazy one must answer its first Search
// without JIT, be JIT-compiled after its second, and give the same answer on all three uses,
// holding the interpreter and machine code to agreement.
TEST(RegexTest, ExpressionJitCompiledOnSecondUseAnswersAsOneCompiledAtOnce) {
  for (const EngineCase& c : kEngineCases) {
    const Regex at_once(c.pattern);
    const Regex lazy(c.pattern, Regex::JitMode::kOnSecondUse);
    const bool expected = c.matches;
    EXPECT_EQ(at_once.Search(c.subject), expected) << Describe(c);
    EXPECT_TRUE(at_once.IsJitCompiled()) << Describe(c);

    EXPECT_EQ(lazy.Search(c.subject), expected) << "first use, " << Describe(c);
    EXPECT_FALSE(lazy.IsJitCompiled()) << Describe(c);
    EXPECT_EQ(lazy.Search(c.subject), expected) << "second use, " << Describe(c);
    EXPECT_TRUE(lazy.IsJitCompiled()) << Describe(c);
    EXPECT_EQ(lazy.Search(c.subject), expected) << "third use, " << Describe(c);
  }
}

// In banaxna, (x)? takes part only in the ax match; value_or supplies - when it is absent, giving
// b<-a>n<xa>n<-a>. One ReplaceAll visiting three matches still counts as a single use, so the lazy
// expression is JIT-compiled only after the second call.
TEST(RegexTest, ReplaceAllIsOneUseAndAnswersTheSameOnEitherEngine) {
  const Regex at_once("(a)(x)?");
  const Regex lazy("(a)(x)?", Regex::JitMode::kOnSecondUse);
  const auto swap = [](const Regex::Match& m) {
    return "<" + std::string(m.Group(2).value_or("-")) + std::string(*m.Group(1)) + ">";
  };
  const std::string expected = at_once.ReplaceAll("banaxna", swap);
  EXPECT_EQ(expected, "b<-a>n<xa>n<-a>");
  EXPECT_EQ(lazy.ReplaceAll("banaxna", swap), expected);
  EXPECT_FALSE(lazy.IsJitCompiled()) << "one ReplaceAll, however many matches, is one use";
  EXPECT_EQ(lazy.ReplaceAll("banaxna", swap), expected);
  EXPECT_TRUE(lazy.IsJitCompiled());
}

// The interpreter counts backtracking differently from machine code and gives up on this
// search (the match limit the pattern sets) where machine code finds that nothing matches.
constexpr char kInterpreterGivesUp[] = "(*LIMIT_MATCH=10000)^(a+)+$";
// Twelve a's followed by ! cannot match (a+)+$, so the search tries many splits of the a's before
// failing.
const std::string kInterpreterGivesUpOn = std::string(12, 'a') + "!";

// Neither expression may report an error. The lazy one is expected to be JIT-compiled after this
// single Search, so hitting the interpreter's limit brings in machine code early instead of
// failing.
TEST(RegexTest, SearchTheInterpreterGivesUpOnRunsAsMachineCode) {
  const std::string subject = kInterpreterGivesUpOn;
  const Regex at_once(kInterpreterGivesUp);
  const Regex lazy(kInterpreterGivesUp, Regex::JitMode::kOnSecondUse);
  EXPECT_FALSE(at_once.Search(subject));
  EXPECT_FALSE(lazy.Search(subject));
  EXPECT_TRUE(lazy.IsJitCompiled());
}

// The interpreter needs far more memory for this search than it may take on a first try;
// machine code, with its larger stack, finds the match.
TEST(RegexTest, SearchNeedingMuchMemoryMatchesOnFirstUse) {
  const std::string subject(200'000, 'a');
  const Regex lazy("^(?:(a)|b)*$", Regex::JitMode::kOnSecondUse);
  // A first use that needs too much interpreter memory also leaves the expression JIT-compiled.
  // With JIT refused in the inner block, the same search must still match on the interpreter
  // alone.
  EXPECT_TRUE(lazy.Search(subject));
  EXPECT_TRUE(lazy.IsJitCompiled());
  {
    const JitRefused refused;
    EXPECT_TRUE(Regex("^(?:(a)|b)*$", Regex::JitMode::kOnSecondUse).Search(subject))
        << "without machine code the interpreter goes on with its own limits";
  }
}

// Under JitRefused, both modes must give every engine case the same answer on three uses and never
// report IsJitCompiled. The interpreter's match limit then surfaces as a RegexError from Search.
// Once the refusal ends, a new eager Regex JIT-compiles again.
TEST(RegexTest, RefusedJitLeavesTheInterpreterServingEveryUse) {
  {
    const JitRefused refused;
    for (const EngineCase& c : kEngineCases) {
      const bool expected = c.matches;
      for (Regex::JitMode mode : {Regex::JitMode::kAtOnce, Regex::JitMode::kOnSecondUse}) {
        const Regex regex(c.pattern, mode);
        for (int use = 1; use <= 3; ++use) {
          EXPECT_EQ(regex.Search(c.subject), expected) << "use " << use << ", " << Describe(c);
        }
        EXPECT_FALSE(regex.IsJitCompiled()) << Describe(c);
      }
    }
    // With no machine code to fall back on, the interpreter's limit is the search's error.
    EXPECT_THROW(Regex(kInterpreterGivesUp).Search(kInterpreterGivesUpOn), RegexError);
  }
  EXPECT_TRUE(Regex("a").IsJitCompiled()) << "JIT works again once allowed";
}

// Each round builds a fresh lazy Regex shared by six threads, so first and second uses overlap
// while JIT compilation happens on demand. Every answer must be right whichever engine served it,
// and each thread counts only its own wrong answers.
TEST(RegexTest, LazyExpressionSharedByThreadsWhileItIsJitCompiled) {
  for (int round = 0; round < 10; ++round) {
    const Regex regex("^https?://([a-z]+)\\.example\\.com/", Regex::JitMode::kOnSecondUse);
    constexpr int kThreads = 6;
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < 50; ++i) {
          if (!regex.Search("https://www.example.com/" + std::to_string(t))) ++wrong[t];
          if (regex.Search("https://www.example.org/")) ++wrong[t];
        }
      });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong, std::vector<int>(kThreads, 0)) << "round " << round;
    // After 600 searches the expression must hold machine code.
    EXPECT_TRUE(regex.IsJitCompiled());
  }
}

}  // namespace
}  // namespace quillbend::domain
