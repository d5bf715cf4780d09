// Matching without the expression engine, for rules whose expression is a plain text test, and
// the literal text any match of an expression must contain, for skipping expressions that
// cannot match.
//
// The answers are exactly those of the compiled expression (Regex, PatternType::ToRegex), for
// patterns of any length (the engine refuses long ones). Starts With, Ends With and Contains
// answer for every subject; a glob only for a plain subject (well-formed UTF-8 with no
// character that the engine could read as a line break), since there "." matches every
// character and "^" and "$" only the ends, and any other subject goes to the engine.
//
// Pure functions and immutable values; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "domain/pattern_type.h"

namespace quillbend::domain {

class PlainPattern {
 public:
  enum class Kind : std::uint8_t {
    kNone,        // not a plain text test: use the expression
    kStartsWith,  // the subject begins with the text
    kEndsWith,    // the subject ends with the text
    kContains,    // the text occurs in the subject
    kGlob,        // the pieces between '*' occur in order, without overlap
  };

  PlainPattern() = default;
  PlainPattern(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

  // The plain form of a pattern of `type`, or one of kind kNone when its expression is more
  // than a text test: a Regex, a Glob with expression characters besides '*', or a pattern
  // that is not well-formed UTF-8 (which does not compile).
  static PlainPattern Of(const PatternType& type, std::string_view pattern);

  // True for well-formed UTF-8 without NUL, CR, LF, VT, FF, NEL, LS or PS: a subject that a
  // pattern of any kind answers for, and that every kind but kGlob answers for more cheaply.
  static bool IsPlainSubject(std::string_view subject);

  Kind GetKind() const { return kind_; }
  // The pattern text ('*' kept for globs).
  const std::string& Text() const { return text_; }

  // Whether the expression matches `subject`, which must be a plain subject for kGlob.
  // `plain_subject` is IsPlainSubject(subject), which a caller matching many patterns against
  // one subject works out once.
  bool Matches(std::string_view subject) const {
    return Matches(kind_, text_, subject, IsPlainSubject(subject));
  }
  static bool Matches(Kind kind, std::string_view text, std::string_view subject,
                      bool plain_subject);

 private:
  Kind kind_ = Kind::kNone;
  std::string text_;
};

// The longest text that occurs in every subject the expression `expression` matches (with the
// options Regex compiles with), or nothing when no such text is known. Only what is certain is
// claimed: a top-level alternative, an inline option, a quoted or numbered escape and the like
// give nothing, and groups, classes and quantified characters only end a text.
std::optional<std::string> RequiredLiteral(std::string_view expression);

}  // namespace quillbend::domain
