// SHA-256 of files, for checking downloads before anything of theirs is used.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace quillbend::host::package {

// 64 lowercase hexadecimal digits. Throws std::runtime_error when the file cannot be read.
std::string Sha256OfFile(const std::filesystem::path& path);

// True when `path` is a regular file of exactly `size` bytes whose SHA-256 is `sha256`. The
// size is compared first, so a wrong-sized file is never read. Never throws.
bool FileMatches(const std::filesystem::path& path, uint64_t size, const std::string& sha256);

}  // namespace quillbend::host::package
