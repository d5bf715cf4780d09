// File stamps on Linux: stat(2) and the coarse real-time clock, from which the kernel takes
// file times.
#include <sys/stat.h>
#include <time.h>

#include "infrastructure/system/file_stamp.h"

namespace quillbend::infrastructure {
namespace {

constexpr std::int64_t kSecondNs = 1'000'000'000;

std::int64_t Nanoseconds(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * kSecondNs + t.tv_nsec;
}

}  // namespace

FileStamp StampFile(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return {};
  return FileStamp{.exists = true,
                   .device = static_cast<std::uint64_t>(info.st_dev),
                   .inode = static_cast<std::uint64_t>(info.st_ino),
                   .size = static_cast<std::uint64_t>(info.st_size),
                   .modified_ns = Nanoseconds(info.st_mtim),
                   .changed_ns = Nanoseconds(info.st_ctim)};
}

std::int64_t FileClockNowNs() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return Nanoseconds(now);
}

bool IsSettled(const FileStamp& stamp, std::int64_t clock_ns) {
  if (!stamp.exists) return true;
  // Whole seconds hint at a file system that keeps no finer times: a change up to a second
  // later would get the same time.
  const bool coarse = stamp.modified_ns % kSecondNs == 0 && stamp.changed_ns % kSecondNs == 0;
  const std::int64_t margin = coarse ? 2 * kSecondNs : 0;
  return stamp.modified_ns + margin < clock_ns && stamp.changed_ns + margin < clock_ns;
}

}  // namespace quillbend::infrastructure
