/*
 * Tests the StringExtensions helpers. TruncateAfter cuts a text after the first occurrence of a
 * token and passes an absent optional through unchanged. Quote wraps a text in double quotes
 * without escaping quotes inside it, and EscapeChar puts a backslash before each occurrence of a
 * given character.
 */
#include "domain/string_extensions.h"

#include <gtest/gtest.h>

namespace quillbend::domain {
namespace {

// A token at position 0, a missing token or a difference in letter case leaves the text unchanged;
// for a.exe b.exe the cut falls after the first .exe.
TEST(StringExtensionsTest, TruncateAfterCutsAfterTheFirstToken) {
  const std::pair<std::string, std::string> cases[] = {
      {R"(C:\App\x.exe --flag)", R"(C:\App\x.exe)"},
      {R"(C:\App\x.exe)", R"(C:\App\x.exe)"},
      {"a.exe b.exe", "a.exe"},
      {".exe --flag", ".exe --flag"},  // token at position 0: unchanged
      {R"(C:\App\x --flag)", R"(C:\App\x --flag)"},
      {R"(C:\APP\X.EXE --flag)", R"(C:\APP\X.EXE --flag)"},  // case-sensitive
      {"", ""},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(StringExtensions::TruncateAfter(text, ".exe"), expected) << text;
  }
}

TEST(StringExtensionsTest, TruncateAfterKeepsAnAbsentTextAbsent) {
  EXPECT_EQ(StringExtensions::TruncateAfter(std::optional<std::string>(), ".exe"), std::nullopt);
  EXPECT_EQ(StringExtensions::TruncateAfter(std::optional<std::string>("a.exe b"), ".exe"),
            std::optional<std::string>("a.exe"));
}

TEST(StringExtensionsTest, QuoteWrapsWithoutEscaping) {
  EXPECT_EQ(StringExtensions::Quote("Profile 1"), "\"Profile 1\"");
  EXPECT_EQ(StringExtensions::Quote(""), "\"\"");
  EXPECT_EQ(StringExtensions::Quote("a\"b"), "\"a\"b\"");
}

TEST(StringExtensionsTest, EscapeCharPutsABackslashBeforeEachOccurrence) {
  EXPECT_EQ(StringExtensions::EscapeChar(R"(C:\a\b.exe)", '\\'), R"(C:\\a\\b.exe)");
  // Each backslash is escaped on its own, so two become four.
  EXPECT_EQ(StringExtensions::EscapeChar(R"(\\)", '\\'), R"(\\\\)");
  EXPECT_EQ(StringExtensions::EscapeChar("a\"b", '"'), "a\\\"b");
  EXPECT_EQ(StringExtensions::EscapeChar("plain", '\\'), "plain");
}

}  // namespace
}  // namespace quillbend::domain
