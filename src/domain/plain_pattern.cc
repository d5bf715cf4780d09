#include "domain/plain_pattern.h"

#include <algorithm>
#include <vector>

#include "domain/regex.h"
#include "domain/unicode.h"

namespace quillbend::domain {
namespace {

bool IsWellFormed(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const unicode::Decoded d = unicode::DecodeAt(text, i);
    if (!d.valid) return false;
    i += d.length;
  }
  return true;
}

// Characters the engine reads as themselves outside a class (besides '*', which a glob turns
// into ".*"): everything but the expression characters.
bool IsGlobLiteral(char c) {
  switch (c) {
    case '\\':
    case '^':
    case '$':
    case '.':
    case '[':
    case ']':
    case '|':
    case '(':
    case ')':
    case '?':
    case '+':
    case '{':
    case '}':
      return false;
    default:
      return true;
  }
}

bool IsAsciiAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Where the character that begins at `pos` ends (a whole UTF-8 sequence, or one byte).
std::size_t CharacterEnd(std::string_view text, std::size_t pos) {
  const unicode::Decoded d = unicode::DecodeAt(text, pos);
  return pos + (d.length == 0 ? 1 : d.length);
}

// Reads one expression with the few constructs RequiredLiteral understands.
class LiteralScanner {
 public:
  explicit LiteralScanner(std::string_view expression) : x_(expression) {}

  std::optional<std::string> Scan() {
    std::size_t i = 0;
    while (i < x_.size()) {
      const char c = x_[i];
      switch (c) {
        case '\\': {
          if (i + 1 >= x_.size()) return std::nullopt;
          const char e = x_[i + 1];
          if (!IsAsciiAlnum(e) && static_cast<unsigned char>(e) < 0x80) {
            i = Literal(i + 1, i + 2);  // an escaped punctuation character is itself
          } else if (IsPlainEscape(e)) {
            i = Barrier(i + 2);
          } else {
            return std::nullopt;  // numbered, quoted, coded or named escapes
          }
          break;
        }
        case '[': {
          const std::optional<std::size_t> end = ClassEnd(i);
          if (!end) return std::nullopt;
          i = Barrier(*end);
          break;
        }
        case '(': {
          const std::optional<std::size_t> end = GroupEnd(i);
          if (!end) return std::nullopt;
          i = Barrier(*end);
          break;
        }
        case '|':
        case ')':
          return std::nullopt;
        case '?':
        case '*':
        case '+':
          // A quantifier of something already ended, or a lazy or possessive mark.
          Quantified();
          ++i;
          break;
        case '{':
          if (const std::optional<std::size_t> end = QuantifierEnd(i)) {
            Quantified();
            i = *end;
          } else {
            i = Barrier(i + 1);  // read as itself by the engine, but not claimed here
          }
          break;
        case '^':
        case '$':
        case '.':
          i = Barrier(i + 1);
          break;
        default:
          i = Literal(i, CharacterEnd(x_, i));
          break;
      }
    }
    EndRun();
    if (best_.empty()) return std::nullopt;
    return best_;
  }

 private:
  // Escapes of a class of characters or of a position, with no argument.
  static bool IsPlainEscape(char e) {
    switch (e) {
      case 'd':
      case 'D':
      case 'w':
      case 'W':
      case 's':
      case 'S':
      case 'h':
      case 'H':
      case 'v':
      case 'V':
      case 'b':
      case 'B':
      case 'A':
      case 'z':
      case 'Z':
      case 'G':
      case 'K':
      case 'R':
      case 'X':
        return true;
      default:
        return false;
    }
  }

  // The character x_[begin, end) joins the current text, unless a quantifier follows.
  std::size_t Literal(std::size_t begin, std::size_t end) {
    if (end < x_.size() && (x_[end] == '?' || x_[end] == '*' || x_[end] == '+' ||
                            (x_[end] == '{' && QuantifierEnd(end)))) {
      EndRun();
      return end;
    }
    run_.append(x_, begin, end - begin);
    return end;
  }
  std::size_t Barrier(std::size_t next) {
    EndRun();
    return next;
  }
  void Quantified() { EndRun(); }
  void EndRun() {
    if (run_.size() > best_.size()) best_ = run_;
    run_.clear();
  }

  // "{n}", "{n,}", "{n,m}" or "{,m}": the position after its '}'.
  std::optional<std::size_t> QuantifierEnd(std::size_t open) const {
    std::size_t i = open + 1;
    bool digits = false;
    while (i < x_.size() && x_[i] >= '0' && x_[i] <= '9') ++i, digits = true;
    if (i < x_.size() && x_[i] == ',') {
      ++i;
      while (i < x_.size() && x_[i] >= '0' && x_[i] <= '9') ++i, digits = true;
    }
    if (!digits || i >= x_.size() || x_[i] != '}') return std::nullopt;
    return i + 1;
  }

  // The position after the ']' that closes the class opening at `open`.
  std::optional<std::size_t> ClassEnd(std::size_t open) const {
    std::size_t i = open + 1;
    if (i < x_.size() && x_[i] == '^') ++i;
    if (i < x_.size() && x_[i] == ']') ++i;  // a leading ']' is a member
    while (i < x_.size()) {
      if (x_[i] == '\\') {
        i += 2;
      } else if (x_[i] == '[' && i + 1 < x_.size() &&
                 (x_[i + 1] == ':' || x_[i + 1] == '.' || x_[i + 1] == '=')) {
        const std::size_t close = x_.find(std::string{x_[i + 1], ']'}, i + 2);
        if (close == std::string_view::npos) return std::nullopt;
        i = close + 2;
      } else if (x_[i] == ']') {
        return i + 1;
      } else {
        ++i;
      }
    }
    return std::nullopt;
  }

  // The position after the ')' that closes the plain group opening at `open`; nothing for a
  // group with options, a verb or anything not understood.
  std::optional<std::size_t> GroupEnd(std::size_t open) const {
    int depth = 0;
    std::size_t i = open;
    while (i < x_.size()) {
      const char c = x_[i];
      if (c == '\\') {
        if (i + 1 < x_.size() && (x_[i + 1] == 'Q' || x_[i + 1] == 'E')) return std::nullopt;
        i += 2;
      } else if (c == '[') {
        const std::optional<std::size_t> end = ClassEnd(i);
        if (!end) return std::nullopt;
        i = *end;
      } else if (c == '(') {
        if (i + 1 < x_.size() && (x_[i + 1] == '?' || x_[i + 1] == '*')) return std::nullopt;
        ++depth;
        ++i;
      } else if (c == ')') {
        ++i;
        if (--depth == 0) return i;
      } else {
        ++i;
      }
    }
    return std::nullopt;
  }

  std::string_view x_;
  std::string run_;
  std::string best_;
};

// Whether "$" matches at `at`: a line break begins there and ends the subject.
bool IsFinalBreak(std::string_view subject, std::size_t at) {
  const std::size_t length = Regex::LineBreakAt(subject, at);
  return length > 0 && at + length == subject.size();
}

// Whether the expression "text$" matches where "$" stands before a line break that ends the
// subject.
bool EndsBeforeFinalBreak(std::string_view text, std::string_view subject) {
  constexpr std::size_t kLongestBreak = 3;
  for (std::size_t at = subject.size() > kLongestBreak ? subject.size() - kLongestBreak : 0;
       at < subject.size(); ++at) {
    if (IsFinalBreak(subject, at) && subject.substr(0, at).ends_with(text)) return true;
  }
  return false;
}

// Whether the expression "^.*text.*$" matches `subject`, as the engine reads it: "." matches
// any character but the start of a line break and never an ill-formed sequence, "^" matches
// only at the start and "$" at the end or before a line break that ends the subject. So the
// text must occur where no stop (a line break or an ill-formed sequence) comes before it, and
// where none comes after it but a line break that ends the subject.
bool ContainsOnOneLine(std::string_view text, std::string_view subject) {
  std::size_t first_stop = subject.size();
  std::size_t past_last_bad_stop = 0;  // after the last stop that is not a final line break
  for (std::size_t at = 0; at < subject.size();) {
    const unicode::Decoded d = unicode::DecodeAt(subject, at);
    const bool stop = !d.valid || Regex::LineBreakAt(subject, at) > 0;
    if (stop) {
      first_stop = std::min(first_stop, at);
      if (!d.valid || !IsFinalBreak(subject, at)) past_last_bad_stop = at + 1;
    }
    at += d.length;
  }
  // The text at its last place that starts before the first stop (or at it) ends furthest on.
  const std::size_t found = subject.rfind(text, first_stop);
  return found != std::string_view::npos && found + text.size() >= past_last_bad_stop;
}

}  // namespace

PlainPattern PlainPattern::Of(const PatternType& type, std::string_view pattern) {
  if (!IsWellFormed(pattern)) return {};
  if (type == PatternType::StartsWith()) return {Kind::kStartsWith, std::string(pattern)};
  if (type == PatternType::EndsWith()) return {Kind::kEndsWith, std::string(pattern)};
  if (type == PatternType::Contains()) return {Kind::kContains, std::string(pattern)};
  if (type == PatternType::Glob()) {
    for (char c : pattern) {
      if (!IsGlobLiteral(c)) return {};
    }
    return {Kind::kGlob, std::string(pattern)};
  }
  return {};
}

bool PlainPattern::IsPlainSubject(std::string_view subject) {
  for (std::size_t i = 0; i < subject.size();) {
    const auto c = static_cast<unsigned char>(subject[i]);
    if (c < 0x80) {
      if ((c >= 0x0A && c <= 0x0D) || c == 0) return false;
      ++i;
      continue;
    }
    const unicode::Decoded d = unicode::DecodeAt(subject, i);
    if (!d.valid || d.code_point == 0x85 || d.code_point == 0x2028 || d.code_point == 0x2029) {
      return false;
    }
    i += d.length;
  }
  return true;
}

bool PlainPattern::Matches(Kind kind, std::string_view text, std::string_view subject,
                           bool plain_subject) {
  switch (kind) {
    case Kind::kStartsWith:
      return subject.starts_with(text);
    case Kind::kEndsWith:
      return subject.ends_with(text) || (!plain_subject && EndsBeforeFinalBreak(text, subject));
    case Kind::kContains:
      return plain_subject ? subject.find(text) != std::string_view::npos
                           : ContainsOnOneLine(text, subject);
    case Kind::kGlob: {
      // Each piece at its first place after the one before: the earliest end leaves the most
      // room for the pieces after it.
      std::size_t from = 0;
      std::size_t done = 0;
      while (true) {
        const std::size_t star = text.find('*', done);
        const std::string_view piece = text.substr(
            done, star == std::string_view::npos ? std::string_view::npos : star - done);
        if (!piece.empty()) {
          const std::size_t at = subject.find(piece, from);
          if (at == std::string_view::npos) return false;
          from = at + piece.size();
        }
        if (star == std::string_view::npos) return true;
        done = star + 1;
      }
    }
    case Kind::kNone:
      break;
  }
  return false;
}

std::optional<std::string> RequiredLiteral(std::string_view expression) {
  return LiteralScanner(expression).Scan();
}

}  // namespace quillbend::domain
