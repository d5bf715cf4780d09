#include "domain/string_extensions.h"

namespace quillbend::domain {

std::string StringExtensions::TruncateAfter(const std::string& text, std::string_view token) {
  const std::size_t at = text.find(token);
  if (at == std::string::npos || at == 0) return text;
  return text.substr(0, at + token.size());
}

std::optional<std::string> StringExtensions::TruncateAfter(const std::optional<std::string>& text,
                                                           std::string_view token) {
  if (!text) return std::nullopt;
  return TruncateAfter(*text, token);
}

std::string StringExtensions::Quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  out += text;
  out += '"';
  return out;
}

std::string StringExtensions::QuoteArgument(std::string_view text) {
  std::string quoted = "\"";
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t backslashes = 0;
    while (i < text.size() && text[i] == '\\') {
      ++backslashes;
      ++i;
    }
    if (i == text.size()) {
      quoted.append(backslashes * 2, '\\');
    } else if (text[i] == '"') {
      quoted.append(backslashes * 2 + 1, '\\');
      quoted += '"';
      ++i;
    } else {
      quoted.append(backslashes, '\\');
      quoted += text[i];
      ++i;
    }
  }
  quoted += '"';
  return quoted;
}

std::string StringExtensions::EscapeChar(std::string_view text, char c) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    if (ch == c) out += '\\';
    out += ch;
  }
  return out;
}

}  // namespace quillbend::domain
