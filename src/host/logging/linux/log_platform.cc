#include "host/logging/log_platform.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <spdlog/sinks/stdout_sinks.h>

namespace quillbend::host {

const char kNewLine[] = "\n";

std::tm LocalTime(std::time_t t, long* utc_offset_seconds) {
  std::tm tm{};
  localtime_r(&t, &tm);
  *utc_offset_seconds = tm.tm_gmtoff;
  return tm;
}

spdlog::sink_ptr MakeDebugOutputSink() { return std::make_shared<spdlog::sinks::stderr_sink_mt>(); }

namespace {

class PosixAppendFile : public AppendFile {
 public:
  explicit PosixAppendFile(int fd) : fd_(fd) {}
  ~PosixAppendFile() override { ::close(fd_); }

  Result Append(const char* data, std::size_t size, std::uint64_t limit) override {
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) return Result::kFailed;
    }
    Result result = AppendLocked(data, size, limit);
    ::flock(fd_, LOCK_UN);
    return result;
  }

 private:
  Result AppendLocked(const char* data, std::size_t size, std::uint64_t limit) {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return Result::kFailed;
    if (st.st_nlink == 0) return Result::kGone;
    auto current = static_cast<std::uint64_t>(st.st_size);
    if (current > 0 && current + size > limit) return Result::kFull;
    // One write per entry; a short write (a full disk, a signal) continues with the rest, still
    // under the lock, so no other process's entry lands in between.
    while (size > 0) {
      ssize_t n = ::write(fd_, data, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        return Result::kFailed;
      }
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return Result::kWritten;
  }

  int fd_;
};

}  // namespace

std::unique_ptr<AppendFile> AppendFile::Open(const std::string& path, bool* created) {
  // Created here, or already there: only one of the processes racing to start a file hears
  // that it created it.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  const bool made = fd >= 0;
  if (fd < 0 && errno == EEXIST) fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (created != nullptr) *created = made;
  if (fd < 0) return nullptr;
  return std::make_unique<PosixAppendFile>(fd);
}

}  // namespace quillbend::host
