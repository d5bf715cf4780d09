// File stamps on Windows, through the standard library: size and last write time (NTFS keeps
// 100 ns, but may write a file's time late, so stamps settle only after two seconds).
#include <chrono>
#include <filesystem>
#include <system_error>

#include "infrastructure/system/file_stamp.h"

namespace quillbend::infrastructure {
namespace {

constexpr std::int64_t kSettleNs = 2'000'000'000;

std::int64_t SinceEpochNs(std::chrono::system_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

}  // namespace

FileStamp StampFile(const std::string& path) {
  std::error_code error;
  const std::filesystem::path file(path);
  const auto size = std::filesystem::file_size(file, error);
  if (error) return {};
  const auto written = std::filesystem::last_write_time(file, error);
  if (error) return {};
  const std::int64_t written_ns =
      SinceEpochNs(std::chrono::clock_cast<std::chrono::system_clock>(written));
  return FileStamp{.exists = true,
                   .size = static_cast<std::uint64_t>(size),
                   .modified_ns = written_ns,
                   .changed_ns = written_ns};
}

std::int64_t FileClockNowNs() { return SinceEpochNs(std::chrono::system_clock::now()); }

bool IsSettled(const FileStamp& stamp, std::int64_t clock_ns) {
  return !stamp.exists || stamp.modified_ns + kSettleNs < clock_ns;
}

}  // namespace quillbend::infrastructure
