/*
 * Hashes text with a one-shot SHA-1 Digest and returns its hexadecimal form.
 */
#include "domain/hash.h"

#include "domain/digest.h"

namespace quillbend::domain {

std::string Hash::Compute(std::string_view text) {
  Digest digest(DigestKind::kSha1);
  digest.Update(text.data(), text.size());
  return digest.FinishHex();
}

}  // namespace quillbend::domain
