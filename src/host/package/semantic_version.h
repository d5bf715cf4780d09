// Semantic versions of releases and of the running program: major.minor.patch, optional
// pre-release labels after '-', build metadata after '+' (ignored). Versions order by
// semantic-version precedence: a version with pre-release labels is lower than the same
// version without them; numeric labels compare as numbers, below alphanumeric ones.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillbend::host::package {

struct SemanticVersion {
  uint64_t Major = 0;
  uint64_t Minor = 0;
  uint64_t Patch = 0;
  std::vector<std::string> PreRelease;

  // Accepts one to four numeric parts: missing parts count as 0 ("1.2" is 1.2.0) and a fourth
  // part is ignored ("1.2.3.4" is 1.2.3). Throws std::invalid_argument naming the text when it
  // is not a version (for example "Unknown Version", "1..2", "1.2.3-").
  static SemanticVersion Parse(std::string_view text);

  // "major.minor.patch" plus "-labels" when there are any.
  std::string ToString() const;

  std::strong_ordering operator<=>(const SemanticVersion& other) const;
  bool operator==(const SemanticVersion& other) const {
    return (*this <=> other) == std::strong_ordering::equal;
  }
};

}  // namespace quillbend::host::package
