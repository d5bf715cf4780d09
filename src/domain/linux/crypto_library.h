// The libcrypto (OpenSSL) digest functions, loaded when a digest is first needed instead of at
// the program's start: a clicked link computes none, and loading the library costs more than
// the rest of its start.
#pragma once

#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace quillbend::domain {

struct CryptoLibrary {
  decltype(&OPENSSL_init_crypto) init = nullptr;
  decltype(&EVP_MD_CTX_new) context_new = nullptr;
  decltype(&EVP_MD_CTX_free) context_free = nullptr;
  decltype(&EVP_sha1) sha1 = nullptr;
  decltype(&EVP_sha256) sha256 = nullptr;
  decltype(&EVP_DigestInit_ex) digest_init = nullptr;
  decltype(&EVP_DigestUpdate) digest_update = nullptr;
  decltype(&EVP_DigestFinal_ex) digest_final = nullptr;

  // The functions, with the library initialised without reading its configuration (a digest
  // needs none of its settings, and reading it with the providers it names costs more than the
  // digest). Throws std::runtime_error when the library or a function is missing.
  static const CryptoLibrary& Get();
};

}  // namespace quillbend::domain
