/*
 * Hashes a file with SHA-256 in 64 KiB reads, and checks a file against an expected size and hash.
 */
#include "host/package/file_digest.h"

#include <fstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "domain/digest.h"

namespace quillbend::host::package {

std::string Sha256OfFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  domain::Digest digest(domain::DigestKind::kSha256);
  std::vector<char> buffer(1 << 16);
  // The last read hits end of file and sets failbit, but gcount still holds its partial count,
  // which is hashed before the loop ends.
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    std::streamsize got = in.gcount();
    if (got > 0) digest.Update(buffer.data(), static_cast<std::size_t>(got));
  }
  // Only badbit counts as a failure; eof and failbit are how the loop normally ends.
  if (in.bad()) throw std::runtime_error("cannot read " + path.string());
  return digest.FinishHex();
}

bool FileMatches(const std::filesystem::path& path, uint64_t size, const std::string& sha256) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return false;
  uint64_t actual = std::filesystem::file_size(path, error);
  if (error || actual != size) return false;
  try {
    // The comparison is exact text, so an expected hash in uppercase never matches the lowercase
    // result.
    return Sha256OfFile(path) == sha256;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace quillbend::host::package
