// Digests on Linux: libcrypto's EVP functions, loaded at the first digest (CryptoLibrary).
#include <stdexcept>

#include "domain/digest.h"
#include "domain/linux/crypto_library.h"

namespace quillbend::domain {

// Member order matters: crypto is initialised before context, whose creation calls through it.
// CryptoLibrary::Get may throw here.
struct Digest::Impl {
  const CryptoLibrary& crypto = CryptoLibrary::Get();
  // The context is freed through the library's own EVP_MD_CTX_free pointer.
  std::unique_ptr<EVP_MD_CTX, decltype(crypto.context_free)> context{crypto.context_new(),
                                                                     crypto.context_free};
};

Digest::Digest(DigestKind kind) : impl_(std::make_unique<Impl>()) {
  const CryptoLibrary& crypto = impl_->crypto;
  const EVP_MD* md = kind == DigestKind::kSha1 ? crypto.sha1() : crypto.sha256();
  // A null context or a failed init makes the constructor throw; unique_ptr then releases impl_.
  if (!impl_->context || crypto.digest_init(impl_->context.get(), md, nullptr) != 1) {
    throw std::runtime_error("digest is not available");
  }
}

Digest::~Digest() = default;

void Digest::Update(const void* data, std::size_t size) {
  // Zero-length updates skip the library call.
  if (size > 0 && impl_->crypto.digest_update(impl_->context.get(), data, size) != 1) {
    throw std::runtime_error("digest failed");
  }
}

std::string Digest::FinishHex() {
  // EVP_MAX_MD_SIZE fits every digest, and length reports the actual size: 20 bytes for SHA-1 and
  // 32 for SHA-256, giving 40 or 64 digits.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (impl_->crypto.digest_final(impl_->context.get(), digest, &length) != 1) {
    throw std::runtime_error("digest failed");
  }
  return HexDigits(digest, length);
}

}  // namespace quillbend::domain
