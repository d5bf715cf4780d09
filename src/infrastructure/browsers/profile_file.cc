#include "infrastructure/browsers/profile_file.h"

#include <filesystem>

#include "domain/utf8_path.h"

namespace quillbend::infrastructure {

bool ProfileFileExists(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status status = fs::status(domain::Utf8Path(path), ec);
  if (status.type() == fs::file_type::not_found) return false;
  if (ec) throw fs::filesystem_error("Cannot examine profile file", path, ec);
  return !fs::is_directory(status);
}

}  // namespace quillbend::infrastructure
