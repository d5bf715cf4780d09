#include "domain/ascii.h"

#include <gtest/gtest.h>

#include <string>

namespace quillbend::domain::ascii {
namespace {

TEST(AsciiTest, ComparesAsciiLettersWithoutCaseAndOtherBytesExactly) {
  struct Case {
    std::string a;
    std::string b;
    bool equal;
  };
  const Case cases[] = {
      {"Url", "uRL", true},
      {"", "", true},
      {"true", "TRUE", true},
      {"true", "true ", false},  // lengths differ
      {"tru", "true", false},
      {"[", "{", false},                // 0x5B and 0x7B are 0x20 apart but no letters
      {"\xC3\x84", "\xC3\xA4", false},  // Ä and ä: not ASCII
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EqualsIgnoringCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
  }
  EXPECT_TRUE(StartsWithIgnoringCase("Profile0", "profile"));
  EXPECT_TRUE(StartsWithIgnoringCase("x", ""));
  EXPECT_FALSE(StartsWithIgnoringCase("Prof", "profile"));
  EXPECT_FALSE(StartsWithIgnoringCase("General", "profile"));
}

TEST(AsciiTest, TrimsAsciiWhiteSpaceOnly) {
  EXPECT_EQ(Trim(" \t\n\v\f\rx y\r\n"), "x y");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Trim(""), "");
  EXPECT_EQ(Trim("\xC2\xA0x\xC2\xA0"), "\xC2\xA0x\xC2\xA0");  // no-break space is kept
}

}  // namespace
}  // namespace quillbend::domain::ascii
