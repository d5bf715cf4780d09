#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <system_error>
#include <utility>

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

FileLock::FileLock(fs::path path) : path_(std::move(path)), handle_(-1) {
  for (;;) {
    int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) throw fs::filesystem_error("cannot open", path_, {errno, std::generic_category()});
    int locked;
    while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
      std::error_code error(errno, std::generic_category());
      ::close(fd);
      throw fs::filesystem_error("cannot lock", path_, error);
    }
    // The holder before removes the file as it leaves: the lock is held only when the file
    // locked is still the one at the path.
    struct stat held, named;
    if (::fstat(fd, &held) == 0 && ::stat(path_.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
      handle_ = fd;
      return;
    }
    ::close(fd);
  }
}

FileLock::~FileLock() {
  ::unlink(path_.c_str());
  ::close(static_cast<int>(handle_));
}

bool RemoveProgramFile(const fs::path& program) {
  // The running program's file goes from its folder now; the process keeps its own open copy.
  fs::remove(program);
  return true;
}

void RestartProcess(const fs::path& executable, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  ::execv(executable.c_str(), argv.data());
}

}  // namespace quillbend::host::package
