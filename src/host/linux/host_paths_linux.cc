#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "host/host_paths.h"
#include "infrastructure/system/executable_path.h"

namespace quillbend::host {

std::optional<std::string> ProgramPath() { return infrastructure::ExecutablePath(); }

std::string HomeDir() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
    return entry->pw_dir;
  }
  return "/";
}

}  // namespace quillbend::host
