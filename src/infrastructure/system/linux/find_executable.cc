/*
 * Looks a program up the way a shell does: a name holding '/' is checked as given, otherwise each
 * search-path entry is tried in order and the first regular executable file wins.
 */
#include "infrastructure/system/linux/find_executable.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace quillbend::infrastructure {
namespace {

// stat follows links; S_ISREG keeps out directories, which can also pass the X_OK check.
bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string SearchPath() {
  if (const char* path = std::getenv("PATH"); path != nullptr) return path;
  // With PATH unset, the system's default path from confstr is used; its first call gives the size
  // including the null, and pop_back drops that null.
  std::string fallback(confstr(_CS_PATH, nullptr, 0), '\0');
  if (!fallback.empty()) {
    confstr(_CS_PATH, fallback.data(), fallback.size());
    fallback.pop_back();
  }
  return fallback;
}

}  // namespace

std::optional<std::string> FindExecutable(const std::string& name) {
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string::npos) {
    if (IsExecutableFile(name)) return name;
    return std::nullopt;
  }
  const std::string path = SearchPath();
  std::size_t start = 0;
  // The `<=` makes the entry after the last ':' count too.
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    // An empty entry, as in "::" or a trailing ':', stands for the current directory.
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (IsExecutableFile(candidate)) return candidate;
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace quillbend::infrastructure
