// The five kinds of pattern a rule or filter may carry, each turned into a regular expression.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillbend::domain {

class PatternType {
 public:
  explicit PatternType(std::string display_name) : display_name_(std::move(display_name)) {}

  const std::string& DisplayName() const { return display_name_; }
  bool operator==(const PatternType&) const = default;
  // "PatternType { DisplayName = Glob }"
  std::string ToString() const;

  static const PatternType& StartsWith();
  static const PatternType& EndsWith();
  static const PatternType& Contains();
  static const PatternType& Regex();
  static const PatternType& Glob();

  // Starts With, Ends With, Contains, Regex, Glob.
  static std::vector<PatternType> All();
  // The first of All() whose name equals `name` ignoring ASCII case; Glob otherwise.
  static PatternType FromName(std::string_view name);

  // The regular-expression text for a pattern of `type`.
  static std::string ToRegex(const PatternType& type, std::string_view pattern);
  // The same text written over `out`, whose storage is reused (no allocation once it is large
  // enough): for callers that turn many patterns in a row. `pattern` must not view `out`.
  static void ToRegex(const PatternType& type, std::string_view pattern, std::string& out);
  // The pattern type the (trimmed) text most likely is.
  static PatternType Detect(std::string_view text);

 private:
  std::string display_name_;
};

}  // namespace quillbend::domain
