#include "domain/pattern_type.h"

#include <algorithm>

#include "domain/unicode.h"

namespace quillbend::domain {
namespace {

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

// Every character of `text` matches itself: ASCII punctuation and blanks get a backslash
// (which PCRE2 reads as "literal" for any non-alphanumeric), control characters become
// escapes. Letters, digits and non-ASCII characters are literal already.
std::string Escape(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 2);
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      out += ch;
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\f') {
      out += "\\f";
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    } else {
      out += '\\';
      out += ch;
    }
  }
  return out;
}

}  // namespace

std::string PatternType::ToString() const {
  return "PatternType { DisplayName = " + display_name_ + " }";
}

const PatternType& PatternType::StartsWith() {
  static const PatternType instance("Starts With");
  return instance;
}
const PatternType& PatternType::EndsWith() {
  static const PatternType instance("Ends With");
  return instance;
}
const PatternType& PatternType::Contains() {
  static const PatternType instance("Contains");
  return instance;
}
const PatternType& PatternType::Regex() {
  static const PatternType instance("Regex");
  return instance;
}
const PatternType& PatternType::Glob() {
  static const PatternType instance("Glob");
  return instance;
}

std::vector<PatternType> PatternType::All() {
  return {StartsWith(), EndsWith(), Contains(), Regex(), Glob()};
}

PatternType PatternType::FromName(std::string_view name) {
  for (const PatternType& type : All()) {
    if (EqualsIgnoringAsciiCase(type.DisplayName(), name)) return type;
  }
  return Glob();
}

std::string PatternType::ToRegex(const PatternType& type, std::string_view pattern) {
  if (type == StartsWith()) return "^" + Escape(pattern);
  if (type == EndsWith()) return Escape(pattern) + "$";
  if (type == Contains()) return "^.*" + Escape(pattern) + ".*$";
  if (type == Glob()) {
    std::string out;
    out.reserve(pattern.size() + 8);
    for (char ch : pattern) {
      if (ch == '*') {
        out += ".*";
      } else {
        out += ch;
      }
    }
    return out;
  }
  return std::string(pattern);
}

PatternType PatternType::Detect(std::string_view text) {
  const std::string_view trimmed = unicode::Trim(text);
  const bool starts_caret = trimmed.starts_with('^');
  const bool ends_dollar = trimmed.ends_with('$');
  if (trimmed.starts_with("^.*") && trimmed.ends_with(".*$")) return Contains();
  if (starts_caret) return StartsWith();
  if (ends_dollar) return EndsWith();
  if (trimmed.find(".*") != std::string_view::npos || trimmed.find('*') == std::string_view::npos) {
    return Regex();
  }
  return Glob();
}

}  // namespace quillbend::domain
