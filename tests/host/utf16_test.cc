#include "host/utf16.h"

#include <gtest/gtest.h>

#include <ostream>

namespace quillbend::host {
namespace {

struct SanitizeCase {
  const char* name;
  std::string text;
  std::string sanitized;
  friend void PrintTo(const SanitizeCase& c, std::ostream* os) { *os << c.name; }
};

class SanitizeUtf8Test : public ::testing::TestWithParam<SanitizeCase> {};

TEST_P(SanitizeUtf8Test, ReplacesWhatDoesNotDecode) {
  EXPECT_EQ(SanitizeUtf8(GetParam().text), GetParam().sanitized);
  // The same replacement on the way through UTF-16.
  EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(GetParam().text)), GetParam().sanitized);
}

const std::string kFffd = "\xef\xbf\xbd";

INSTANTIATE_TEST_SUITE_P(
    Cases, SanitizeUtf8Test,
    ::testing::Values(SanitizeCase{"Ascii", "https://x.test/", "https://x.test/"},
                      SanitizeCase{"AllLengths", "\x24\xc2\xa2\xe2\x82\xac\xf0\x90\x8d\x88",
                                   "\x24\xc2\xa2\xe2\x82\xac\xf0\x90\x8d\x88"},
                      SanitizeCase{"StrayContinuation", "a\x80z", "a" + kFffd + "z"},
                      // Every byte that does not start a valid sequence is replaced on its own.
                      SanitizeCase{"TruncatedAtEnd", "a\xe2\x82", "a" + kFffd + kFffd},
                      SanitizeCase{"TruncatedBeforeAscii", "\xe2\x82z", kFffd + kFffd + "z"},
                      SanitizeCase{"Overlong", "\xc0\xaf", kFffd + kFffd},
                      SanitizeCase{"EncodedSurrogate", "\xed\xa0\x80", kFffd + kFffd + kFffd},
                      SanitizeCase{"AboveUnicode", "\xf4\x90\x80\x80",
                                   kFffd + kFffd + kFffd + kFffd},
                      SanitizeCase{"Latin1Byte", "Caf\xe9", "Caf" + kFffd}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(Utf16Test, EncodesSurrogatePairsAndReplacesLoneSurrogates) {
  EXPECT_EQ(Utf8ToUtf16("\xf0\x9f\x98\x80"), u"\xd83d\xde00");
  EXPECT_EQ(Utf16ToUtf8(u"\xd83d\xde00"), "\xf0\x9f\x98\x80");
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\xd83d') + u"x"), kFffd + "x");
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\xde00')), kFffd);
}

TEST(Utf16Test, CutsByUnitsWithoutSplittingAPair) {
  EXPECT_EQ(CutToUtf16Units(std::string(300, 'a'), 255), std::string(255, 'a'));
  EXPECT_EQ(CutToUtf16Units("ab", 255), "ab");
  EXPECT_EQ(CutToUtf16Units("\xc3\xa9\xc3\xa9\xc3\xa9", 2), "\xc3\xa9\xc3\xa9");
  EXPECT_EQ(CutToUtf16Units("ab\xf0\x9f\x98\x80", 3), "ab");
  EXPECT_EQ(CutToUtf16Units("ab\xf0\x9f\x98\x80", 4), "ab\xf0\x9f\x98\x80");
  EXPECT_EQ(CutToUtf16Units("abc", 0), "");
}

}  // namespace
}  // namespace quillbend::host
