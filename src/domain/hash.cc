#include "domain/hash.h"

#include <memory>
#include <stdexcept>

#include "domain/linux/crypto_library.h"

namespace quillbend::domain {

std::string Hash::Compute(std::string_view text) {
  const CryptoLibrary& crypto = CryptoLibrary::Get();
  std::unique_ptr<EVP_MD_CTX, decltype(crypto.context_free)> context(crypto.context_new(),
                                                                     crypto.context_free);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!context || crypto.digest_init(context.get(), crypto.sha1(), nullptr) != 1 ||
      crypto.digest_update(context.get(), text.data(), text.size()) != 1 ||
      crypto.digest_final(context.get(), digest, &length) != 1) {
    throw std::runtime_error("SHA-1 digest failed");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * length);
  for (unsigned int i = 0; i < length; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 0x0F];
  }
  return out;
}

}  // namespace quillbend::domain
