/*
 * Joins arguments without quoting, delegates quoting to StringExtensions, and splits text in one
 * pass that builds each argument character by character while an in_quotes flag decides whether
 * blanks and tabs separate.
 */
#include "infrastructure/system/command_line.h"

#include <cstddef>

#include "domain/string_extensions.h"

namespace quillbend::infrastructure {
namespace {

bool IsSeparator(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// Arguments are not quoted here; callers quote with QuoteArgument first.
std::string JoinArguments(const std::vector<std::string>& arguments) {
  std::string text;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) text += ' ';
    text += arguments[i];
  }
  return text;
}

std::string QuoteArgument(std::string_view text) {
  return domain::StringExtensions::QuoteArgument(text);
}

std::vector<std::string> SplitCommandLine(std::string_view text) {
  std::vector<std::string> arguments;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (true) {
    while (i < n && IsSeparator(text[i])) ++i;
    if (i == n) break;
    std::string argument;
    bool in_quotes = false;
    while (i < n) {
      const char c = text[i];
      if (c == '\\') {
        std::size_t end = i;
        while (end < n && text[end] == '\\') ++end;
        const std::size_t backslashes = end - i;
        // Three backslashes then a quote give one backslash and a literal quote; two then a quote
        // give one backslash, and the quote toggles quoting.
        if (end < n && text[end] == '"') {
          argument.append(backslashes / 2, '\\');
          if (backslashes % 2 == 1) {
            argument += '"';
            i = end + 1;
          } else {
            i = end;  // the quote opens or closes a quoted part on the next turn
          }
        } else {
          argument.append(backslashes, '\\');
          i = end;
        }
      } else if (c == '"') {
        // Inside quotes, `""` gives a literal quote and quoting stays on.
        if (in_quotes && i + 1 < n && text[i + 1] == '"') {
          argument += '"';
          i += 2;
        } else {
          in_quotes = !in_quotes;
          ++i;
        }
      } else if (IsSeparator(c) && !in_quotes) {
        break;
      } else {
        argument += c;
        ++i;
      }
    }
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

}  // namespace quillbend::infrastructure
