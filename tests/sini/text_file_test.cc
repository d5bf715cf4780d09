#include "sini/text_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillbend::sini {
namespace {

TEST(SplitLinesTest, BreaksAtCrLfCrAndLf) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"\n", {""}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\r\n", {"a"}},
      {"a\r", {"a"}},
      {"a\n\n", {"a", ""}},
      {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
      {"a\n\rb", {"a", "", "b"}},
      {"\r\n\r\n", {"", ""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SplitLines(c.text), c.lines) << ::testing::PrintToString(c.text);
  }
}

TEST(DecodeTextTest, HonoursByteOrderMarksAndReplacesBadBytes) {
  struct Case {
    const char* label;
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"plain UTF-8", "a\xC3\xA9", "a\xC3\xA9"},
      {"UTF-8 mark dropped",
       "\xEF\xBB\xBF"
       "a",
       "a"},
      {"UTF-16 LE",
       std::string("\xFF\xFE"
                   "a\0\xAC\x20",
                   6),
       "a\xE2\x82\xAC"},
      {"UTF-16 BE", std::string("\xFE\xFF\0a\x20\xAC", 6), "a\xE2\x82\xAC"},
      {"UTF-16 LE surrogate pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\xF0\x9F\x98\x80"},
      {"UTF-16 lone surrogate",
       std::string("\xFF\xFE\x3D\xD8"
                   "a\0",
                   6),
       "\xEF\xBF\xBD"
       "a"},
      {"UTF-32 LE",
       std::string("\xFF\xFE\0\0"
                   "a\0\0\0",
                   8),
       "a"},
      {"UTF-32 BE", std::string("\0\0\xFE\xFF\0\0\0a", 8), "a"},
      {"stray continuation byte", "a\x80z", "a\xEF\xBF\xBDz"},
      {"truncated sequence", "a\xE2\x82", "a\xEF\xBF\xBD"},
      {"overlong form", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"encoded surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeText(c.bytes), c.text) << c.label;
  }
}

}  // namespace
}  // namespace quillbend::sini
