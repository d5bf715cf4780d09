#include "domain/pattern_type.h"

#include <array>

#include "domain/ascii.h"
#include "domain/unicode.h"

namespace quillbend::domain {
namespace {

// How a character of a literal pattern is written in an expression: as itself (letters,
// digits, non-ASCII bytes), after a backslash (ASCII punctuation and blanks, which PCRE2 then
// reads as literal), as a named escape (\t \n \r \f) or as a hexadecimal escape (other control
// characters). The value is the number of bytes written.
enum EscapeWidth : unsigned char { kItself = 1, kBackslashed = 2, kHexEscape = 4 };

constexpr std::array<unsigned char, 256> MakeEscapeWidths() {
  std::array<unsigned char, 256> widths{};
  for (int c = 0; c < 256; ++c) {
    const bool itself =
        c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool named = c == '\t' || c == '\n' || c == '\r' || c == '\f';
    widths[c] = itself                    ? kItself
                : named                   ? kBackslashed
                : (c < 0x20 || c == 0x7F) ? kHexEscape
                                          : kBackslashed;
  }
  return widths;
}
constexpr std::array<unsigned char, 256> kEscapeWidths = MakeEscapeWidths();

// Appends `text` to `out` so that every character matches itself.
void AppendEscaped(std::string_view text, std::string& out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::size_t size = 0;
  for (char ch : text) size += kEscapeWidths[static_cast<unsigned char>(ch)];
  const std::size_t start = out.size();
  out.resize(start + size);
  char* p = out.data() + start;
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (kEscapeWidths[c]) {
      case kItself:
        *p++ = ch;
        break;
      case kBackslashed:
        *p++ = '\\';
        *p++ = c == '\t' ? 't' : c == '\n' ? 'n' : c == '\r' ? 'r' : c == '\f' ? 'f' : ch;
        break;
      default:
        *p++ = '\\';
        *p++ = 'x';
        *p++ = kHex[c >> 4];
        *p++ = kHex[c & 0x0F];
        break;
    }
  }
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
    if (ascii::EqualsIgnoringCase(type.DisplayName(), name)) return type;
  }
  return Glob();
}

std::string PatternType::ToRegex(const PatternType& type, std::string_view pattern) {
  std::string out;
  ToRegex(type, pattern, out);
  return out;
}

void PatternType::ToRegex(const PatternType& type, std::string_view pattern, std::string& out) {
  out.clear();
  if (type == StartsWith()) {
    out += '^';
    AppendEscaped(pattern, out);
  } else if (type == EndsWith()) {
    AppendEscaped(pattern, out);
    out += '$';
  } else if (type == Contains()) {
    out += "^.*";
    AppendEscaped(pattern, out);
    out += ".*$";
  } else if (type == Glob()) {
    std::size_t done = 0;
    for (std::size_t star = pattern.find('*'); star != std::string_view::npos;
         star = pattern.find('*', done)) {
      out.append(pattern, done, star - done);
      out += ".*";
      done = star + 1;
    }
    out.append(pattern, done);
  } else {
    out += pattern;
  }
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
