// Streaming SHA-1 and SHA-256, through the platform's cryptography (libcrypto on Linux, BCrypt
// on Windows).
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace quillbend::domain {

enum class DigestKind { kSha1, kSha256 };

class Digest {
 public:
  // Throws std::runtime_error when the platform cannot compute `kind`.
  explicit Digest(DigestKind kind);
  ~Digest();
  Digest(const Digest&) = delete;
  Digest& operator=(const Digest&) = delete;

  void Update(const void* data, std::size_t size);
  // The digest of everything added, as lower-case hexadecimal digits. Call once.
  std::string FinishHex();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Lower-case hexadecimal digits of `size` bytes.
std::string HexDigits(const unsigned char* bytes, std::size_t size);

}  // namespace quillbend::domain
