#include "host/package/file_digest.h"

#include <fstream>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "domain/linux/crypto_library.h"

namespace quillbend::host::package {

std::string Sha256OfFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  const domain::CryptoLibrary& crypto = domain::CryptoLibrary::Get();
  std::unique_ptr<EVP_MD_CTX, decltype(crypto.context_free)> context(crypto.context_new(),
                                                                     crypto.context_free);
  if (!context || crypto.digest_init(context.get(), crypto.sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 is not available");
  }
  std::vector<char> buffer(1 << 16);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    std::streamsize got = in.gcount();
    if (got > 0 &&
        crypto.digest_update(context.get(), buffer.data(), static_cast<size_t>(got)) != 1) {
      throw std::runtime_error("SHA-256 failed");
    }
  }
  if (in.bad()) throw std::runtime_error("cannot read " + path.string());
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (crypto.digest_final(context.get(), digest, &length) != 1) {
    throw std::runtime_error("SHA-256 failed");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0xf];
  }
  return hex;
}

bool FileMatches(const std::filesystem::path& path, uint64_t size, const std::string& sha256) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return false;
  uint64_t actual = std::filesystem::file_size(path, error);
  if (error || actual != size) return false;
  try {
    return Sha256OfFile(path) == sha256;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace quillbend::host::package
