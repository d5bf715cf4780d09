/*
 * Turns raw digest bytes into lower-case hexadecimal text, high nibble first.
 */
#include "domain/digest.h"

namespace quillbend::domain {

std::string HexDigits(const unsigned char* bytes, std::size_t size) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * size);
  for (std::size_t i = 0; i < size; ++i) {
    // Each byte gives two characters, so 0x3C gives '3' then 'c'.
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 0x0F];
  }
  return out;
}

}  // namespace quillbend::domain
