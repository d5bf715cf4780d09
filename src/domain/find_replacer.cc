/*
 * Expands replacement templates against regex matches. ParseTemplate first splits a template into
 * pieces: literal text, plain group references and unescaped group references. Each match is then
 * rebuilt from those pieces, so text taken from the subject is never parsed again as a reference.
 * Unescape decodes percent-escapes run by run and reads each run as UTF-8. Filter::TryApply and
 * Filter::Apply sit on top and report whether the URL changed, along with the rewritten text.
 */
#include "domain/find_replacer.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <vector>

#include "domain/browser.h"
#include "domain/unicode.h"

namespace quillbend::domain {
namespace {

// Both reference forms as alternatives, so one scan finds each reference once; the
// "unescape(...)" form comes first so it wins where both could start.
const Regex& TemplateRegex() {
  static const Regex regex(R"(unescape\(\$([0-9]+)\)|\$([0-9]+))");
  return regex;
}

// Literal pieces leave group at -1; reference pieces leave literal empty.
struct Piece {
  enum class Kind { kLiteral, kGroup, kUnescapedGroup };
  Kind kind;
  std::string literal;
  long long group = -1;  // -1: a number no group can have
};

// A group number as a 32-bit signed integer; -1 when it does not fit.
long long ParseGroupNumber(std::string_view digits) {
  // Parsing into a 32-bit integer makes an oversized reference such as "$99999999999" fail with a
  // range error, so it is given -1.
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return -1;
  return value;
}

std::vector<Piece> ParseTemplate(std::string_view template_text) {
  std::vector<Piece> pieces;
  std::size_t literal_start = 0;
  const auto add_literal = [&](std::size_t end) {
    if (end > literal_start) {
      pieces.push_back({Piece::Kind::kLiteral,
                        std::string(template_text.substr(literal_start, end - literal_start))});
    }
  };
  // ReplaceAll only walks the matches in order; its returned text is thrown away. Each call
  // records the literal before the match and then the reference itself.
  TemplateRegex().ReplaceAll(template_text, [&](const Regex::Match& m) {
    add_literal(m.Position());
    // Group 1 has a value only when the "unescape(...)" alternative matched; otherwise the "$N"
    // alternative did, so Group 2 has one.
    if (const auto unescaped = m.Group(1)) {
      pieces.push_back({Piece::Kind::kUnescapedGroup, {}, ParseGroupNumber(*unescaped)});
    } else {
      pieces.push_back({Piece::Kind::kGroup, {}, ParseGroupNumber(*m.Group(2))});
    }
    // The next literal starts just past this reference.
    literal_start = m.Position() + m.Value().size();
    return std::string();
  });
  // Adds the text after the last reference, or the whole template when it holds no reference.
  add_literal(template_text.size());
  return pieces;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Needs three characters from pos: a '%' followed by two hexadecimal digits. A '%' in the last two
// positions fails the bound check.
bool IsEscapeAt(std::string_view text, std::size_t pos) {
  return pos + 2 < text.size() && text[pos] == '%' && HexValue(text[pos + 1]) >= 0 &&
         HexValue(text[pos + 2]) >= 0;
}

}  // namespace

std::string FindReplacer::Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (!IsEscapeAt(text, pos)) {
      out += text[pos++];
      continue;
    }
    // Decode the whole run of escapes, then read it as UTF-8.
    const std::size_t run_start = pos;
    std::string bytes;
    while (IsEscapeAt(text, pos)) {
      // Builds each byte from its two digits, so "%C3%A9" gives the bytes 0xC3 and 0xA9.
      bytes += static_cast<char>(HexValue(text[pos + 1]) * 16 + HexValue(text[pos + 2]));
      pos += 3;
    }
    // Byte i of the run came from the text at run_start + 3*i, which lets a byte that is not valid
    // UTF-8 be restored from its own three original characters.
    for (std::size_t i = 0; i < bytes.size();) {
      const unicode::Decoded d = unicode::DecodeAt(bytes, i);
      if (d.valid) {
        out.append(bytes, i, d.length);
      } else {
        out.append(text.substr(run_start + 3 * i, 3));
      }
      i += d.length;
    }
  }
  return out;
}

std::string FindReplacer::Replace(std::string_view input, std::string_view pattern,
                                  const PatternType& type, std::string_view template_text) {
  // Used once, so the interpreter serves it: JIT-compiling would cost more than it saves.
  const Regex regex(PatternType::ToRegex(type, pattern), Regex::JitMode::kOnSecondUse);
  return Replace(input, regex, template_text);
}

std::string FindReplacer::Replace(std::string_view input, const Regex& regex,
                                  std::string_view template_text) {
  // Parses the template once per call, before matching, and reuses the pieces for every match.
  const std::vector<Piece> pieces = ParseTemplate(template_text);
  return regex.ReplaceAll(input, [&pieces](const Regex::Match& m) {
    std::string expansion;
    for (const Piece& piece : pieces) {
      switch (piece.kind) {
        case Piece::Kind::kLiteral:
          expansion += piece.literal;
          break;
        case Piece::Kind::kGroup:
          // A group with no value adds nothing.
          expansion += m.Group(piece.group).value_or("");
          break;
        case Piece::Kind::kUnescapedGroup:
          // Unescaping applies only to the group's extracted text, never to the template's
          // literals.
          expansion += Unescape(m.Group(piece.group).value_or(""));
          break;
      }
    }
    return expansion;
  });
}

std::pair<bool, std::string> Filter::TryApply(const Filter& filter, std::string_view url) {
  std::string rewritten =
      FindReplacer::Replace(url, filter.Pattern(), filter.GetPatternType(), filter.Template());
  // Change is judged by comparing the texts, so a rewrite that produces the same URL counts as
  // unchanged.
  const bool changed = rewritten != url;
  return {changed, std::move(rewritten)};
}

std::pair<bool, std::string> Filter::Apply(const std::vector<std::shared_ptr<Filter>>& filters,
                                           std::string_view url) {
  // The first filter whose rewrite changes the URL wins, and later filters are not tried. Null
  // entries are skipped. With no change, the result is false and the URL as given.
  for (const auto& filter : filters) {
    if (filter == nullptr) continue;
    auto result = TryApply(*filter, url);
    if (result.first) return result;
  }
  return {false, std::string(url)};
}

}  // namespace quillbend::domain
