// The browser's side of native messaging's framing: a message is its length as four bytes in
// the machine's byte order, then its UTF-8 body.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace quillbend::fakes {

// A length prefix alone, for frames a test breaks on purpose.
inline std::string FrameLength(std::int32_t n) {
  std::string bytes(4, '\0');
  std::memcpy(bytes.data(), &n, 4);
  return bytes;
}

inline std::string Frame(const std::string& body) {
  return FrameLength(static_cast<std::int32_t>(body.size())) + body;
}

}  // namespace quillbend::fakes
