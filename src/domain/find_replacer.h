// Find-and-replace with templates, the engine of rewrite filters.
//
// A template is literal text with group references: "$N" stands for group N of the match,
// "unescape($N)" for group N URL-unescaped (see Unescape). References are expanded in one
// pass over the template; text taken from the subject is inserted as it is and never read as
// a reference, so a URL holding "%241" comes out holding "$1". A group the match does not
// have (the number is too large, or the group took no part) expands to the empty text.
// All functions are thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "domain/pattern_type.h"
#include "domain/regex.h"

namespace quillbend::domain {

class FindReplacer {
 public:
  // Compiles PatternType::ToRegex(type, pattern) afresh and replaces every match in `input`
  // by the expanded template. Throws RegexError when the expression does not compile.
  static std::string Replace(std::string_view input, std::string_view pattern,
                             const PatternType& type, std::string_view template_text);
  // The same with an expression already compiled.
  static std::string Replace(std::string_view input, const Regex& regex,
                             std::string_view template_text);

  // Decodes every "%XX" (two hexadecimal digits); runs of decoded bytes are read as UTF-8 and
  // bytes that do not form a well-formed sequence keep their "%XX" form. "+" stays "+", and a
  // "%" not followed by two hexadecimal digits stays as it is.
  static std::string Unescape(std::string_view text);
};

}  // namespace quillbend::domain
