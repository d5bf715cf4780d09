/*
 * Tests the UTF-8 helpers. DecodeAt reads one code point at a byte offset, and ReplaceIllFormed
 * replaces each maximal bad subpart. Trim and TrimEnd strip Unicode white space but keep bad bytes
 * as text.
 */
#include "domain/unicode.h"

#include <gtest/gtest.h>

#include <string>

namespace quillbend::domain::unicode {
namespace {

// A well-formed sequence yields its code point, its length and valid. Any defect, from a stray
// continuation to truncation, an overlong form, a surrogate, a value too large or a bad later
// byte, yields the lead byte as code_point, length 1 and valid false, so a caller always advances.
TEST(DecodeAtTest, ReadsOneCodePointOrStepsOverOneBadByte) {
  struct Case {
    const char* label;
    std::string text;
    Decoded expected;
  };
  const Case cases[] = {
      {"ASCII", "a", {U'a', 1, true}},
      {"two bytes", "\xC3\xA9", {0xE9, 2, true}},
      {"three bytes", "\xE2\x82\xAC", {0x20AC, 3, true}},
      {"four bytes", "\xF0\x9F\x98\x80", {0x1F600, 4, true}},
      {"stray continuation", "\x80", {0x80, 1, false}},
      {"cut short", "\xE2\x82", {0xE2, 1, false}},
      {"overlong", "\xE0\x9F\xBF", {0xE0, 1, false}},
      {"surrogate", "\xED\xA0\x80", {0xED, 1, false}},
      {"above U+10FFFF", "\xF4\x90\x80\x80", {0xF4, 1, false}},
      {"bad third byte", "\xF0\x9F\x41\x80", {0xF0, 1, false}},
  };
  for (const auto& c : cases) {
    const Decoded d = DecodeAt(c.text, 0);
    EXPECT_EQ(d.code_point, c.expected.code_point) << c.label;
    EXPECT_EQ(d.length, c.expected.length) << c.label;
    EXPECT_EQ(d.valid, c.expected.valid) << c.label;
  }
}

// A lead byte with its valid continuations is one bad subpart and gets one replacement, and the
// byte that broke it is kept. A lead byte that can never be valid is a subpart of its own, so the
// byte after it is replaced separately.
TEST(ReplaceIllFormedTest, OneReplacementPerMaximalBadSubpart) {
  struct Case {
    const char* label;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"well-formed", "a\xC3\xA9\xF0\x9F\x98\x80", "a\xC3\xA9\xF0\x9F\x98\x80"},
      {"three of four bytes, then text", "\xF0\x9F\x98z", "\xEF\xBF\xBDz"},
      {"bad third byte", "\xF0\x9F\x41", "\xEF\xBF\xBD\x41"},
      {"lead byte never valid", "\xF5\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReplaceIllFormed(c.text), c.expected) << c.label;
  }
}

TEST(TrimTest, TrimsUnicodeWhiteSpace) {
  EXPECT_EQ(Trim(" \t\v\f\r\n x y \n"), "x y");
  EXPECT_EQ(Trim("\xC2\xA0\xE3\x80\x80x\xE2\x80\x83"), "x");  // U+00A0, U+3000, U+2003
  EXPECT_EQ(Trim("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx");          // U+200B is no white space
  EXPECT_EQ(TrimEnd("  x  "), "  x");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Trim(""), "");
  // A bad byte is not white space, so trimming stops at it.
  EXPECT_EQ(Trim(" \x80 "), "\x80");  // a bad byte is kept as text
}

}  // namespace
}  // namespace quillbend::domain::unicode
