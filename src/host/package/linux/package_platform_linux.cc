#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <system_error>

#include "host/package/package_platform.h"

namespace quillbend::host::package {

namespace fs = std::filesystem;

void CommitFile(const fs::path& staged, const fs::path& target) {
  int fd = ::open(staged.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) {
    std::error_code error(errno, std::generic_category());
    if (fd >= 0) ::close(fd);
    throw fs::filesystem_error("cannot flush", staged, error);
  }
  ::close(fd);
  fs::rename(staged, target);
  int dir = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

std::string UniqueSuffix() {
  static std::atomic<unsigned> counter{0};
  return std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

void RestartProcess(const fs::path& executable, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  ::execv(executable.c_str(), argv.data());
}

}  // namespace quillbend::host::package
