/*
 * Reads the /proc/self/exe link to find the running executable and maps it with LinkProgramFor; an
 * error, an empty target or a relative target gives nothing.
 */
#include <filesystem>
#include <system_error>

#include "infrastructure/system/executable_path.h"

namespace quillbend::infrastructure {

std::optional<std::string> ExecutablePath() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || path.empty() || !path.is_absolute()) return std::nullopt;
  return LinkProgramFor(path.string());
}

}  // namespace quillbend::infrastructure
