// Text helpers used when reading registered commands and building command lines.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillbend::domain {

class StringExtensions {
 public:
  // `text` cut right after the first occurrence of `token` (byte-wise search). Unchanged when
  // the token does not occur or occurs first at position 0: "C:\App\x.exe --flag" with
  // ".exe" gives "C:\App\x.exe".
  static std::string TruncateAfter(const std::string& text, std::string_view token);
  static std::string TruncateAfter(const char* text, std::string_view token) {
    return TruncateAfter(std::string(text), token);
  }
  // An absent text stays absent.
  static std::optional<std::string> TruncateAfter(const std::optional<std::string>& text,
                                                  std::string_view token);

  // `text` between two double quotes; quotes inside are left as they are.
  static std::string Quote(std::string_view text);

  // `text` as one argument of a Windows command line: in double quotes, a quote inside escaped
  // with a backslash and the backslashes before it doubled, and the backslashes before the
  // closing quote doubled too, so that splitting the line gives back exactly `text`.
  static std::string QuoteArgument(std::string_view text);

  // `text` with a backslash put before every `c`.
  static std::string EscapeChar(std::string_view text, char c);
};

}  // namespace quillbend::domain
