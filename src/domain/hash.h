// The text hash that gives browsers their identity.
#pragma once

#include <string>
#include <string_view>

namespace quillbend::domain {

class Hash {
 public:
  // SHA-1 of the UTF-8 bytes of `text` as 40 lower-case hexadecimal digits. Thread-safe.
  static std::string Compute(std::string_view text);
};

}  // namespace quillbend::domain
