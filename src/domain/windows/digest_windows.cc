// windows.h comes first.
// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include <stdexcept>
#include <vector>

#include "domain/digest.h"

namespace quillbend::domain {
namespace {

void Check(NTSTATUS status, const char* what) {
  if (status < 0) throw std::runtime_error(std::string(what) + " failed");
}

// The provider of one algorithm, opened at first use and kept for the process's lifetime.
BCRYPT_ALG_HANDLE Provider(DigestKind kind) {
  static const BCRYPT_ALG_HANDLE sha1 = [] {
    BCRYPT_ALG_HANDLE handle = nullptr;
    return BCryptOpenAlgorithmProvider(&handle, BCRYPT_SHA1_ALGORITHM, nullptr, 0) < 0 ? nullptr
                                                                                       : handle;
  }();
  static const BCRYPT_ALG_HANDLE sha256 = [] {
    BCRYPT_ALG_HANDLE handle = nullptr;
    return BCryptOpenAlgorithmProvider(&handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0) < 0 ? nullptr
                                                                                         : handle;
  }();
  BCRYPT_ALG_HANDLE handle = kind == DigestKind::kSha1 ? sha1 : sha256;
  if (handle == nullptr) throw std::runtime_error("digest is not available");
  return handle;
}

}  // namespace

struct Digest::Impl {
  BCRYPT_HASH_HANDLE hash = nullptr;
  std::size_t length = 0;
  ~Impl() {
    if (hash != nullptr) BCryptDestroyHash(hash);
  }
};

Digest::Digest(DigestKind kind) : impl_(std::make_unique<Impl>()) {
  BCRYPT_ALG_HANDLE algorithm = Provider(kind);
  impl_->length = kind == DigestKind::kSha1 ? 20 : 32;
  Check(BCryptCreateHash(algorithm, &impl_->hash, nullptr, 0, nullptr, 0, 0), "BCryptCreateHash");
}

Digest::~Digest() = default;

void Digest::Update(const void* data, std::size_t size) {
  auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    ULONG chunk = size > 0x40000000 ? 0x40000000 : static_cast<ULONG>(size);
    Check(BCryptHashData(impl_->hash, const_cast<PUCHAR>(bytes), chunk, 0), "BCryptHashData");
    bytes += chunk;
    size -= chunk;
  }
}

std::string Digest::FinishHex() {
  std::vector<unsigned char> digest(impl_->length);
  Check(BCryptFinishHash(impl_->hash, digest.data(), static_cast<ULONG>(digest.size()), 0),
        "BCryptFinishHash");
  return HexDigits(digest.data(), digest.size());
}

}  // namespace quillbend::domain
