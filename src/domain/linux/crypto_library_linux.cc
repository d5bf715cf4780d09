/*
 * Loads libcrypto.so.3 through LoadedApi, binds each function CryptoLibrary holds, and initialises
 * the library without reading its configuration.
 */
#include <stdexcept>

#include "domain/linux/crypto_library.h"
#include "domain/linux/loaded_library.h"

namespace quillbend::domain {

const CryptoLibrary& CryptoLibrary::Get() {
  const CryptoLibrary* loaded = LoadedApi<CryptoLibrary>(
      "libcrypto.so.3", [](const LoadedLibrary& library, CryptoLibrary& api) {
        // The && chain stops at the first symbol that fails to bind. init runs only once every
        // function is bound, and any result other than 1 counts as failure.
        return library.Bind(api.init, "OPENSSL_init_crypto") &&
               library.Bind(api.context_new, "EVP_MD_CTX_new") &&
               library.Bind(api.context_free, "EVP_MD_CTX_free") &&
               library.Bind(api.sha1, "EVP_sha1") && library.Bind(api.sha256, "EVP_sha256") &&
               library.Bind(api.digest_init, "EVP_DigestInit_ex") &&
               library.Bind(api.digest_update, "EVP_DigestUpdate") &&
               library.Bind(api.digest_final, "EVP_DigestFinal_ex") &&
               api.init(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) == 1;
      });
  // A null result from LoadedApi becomes std::runtime_error.
  if (loaded == nullptr) throw std::runtime_error("libcrypto.so.3 cannot be loaded");
  return *loaded;
}

}  // namespace quillbend::domain
