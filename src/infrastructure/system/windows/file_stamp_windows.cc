// File stamps on Windows: the volume, file index, size, last write and change times of the open
// file, and the system's precise time, all in nanoseconds since 1970. NTFS keeps 100 ns, but may
// set a file's times late, so stamps settle only after two seconds.
#include <windows.h>

#include "domain/utf8_path.h"
#include "infrastructure/system/file_stamp.h"

namespace quillbend::infrastructure {
namespace {

constexpr std::int64_t kSettleNs = 2'000'000'000;
// 100 ns ticks from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kUnixEpochTicks = 116'444'736'000'000'000;

std::int64_t TicksToUnixNs(std::int64_t ticks) { return (ticks - kUnixEpochTicks) * 100; }

std::int64_t TicksOf(const FILETIME& time) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                                   time.dwLowDateTime);
}

}  // namespace

FileStamp StampFile(const std::string& path) {
  // Opened for its attributes only, and shared in every way: neither a writer nor a rename or
  // deletion by another process is held up.
  HANDLE file = CreateFileW(domain::Utf8Path(path).c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  BY_HANDLE_FILE_INFORMATION info{};
  FILE_BASIC_INFO basic{};
  const bool read = GetFileInformationByHandle(file, &info) != 0;
  const bool has_basic =
      read && GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) != 0;
  CloseHandle(file);
  if (!read) return {};
  const std::int64_t modified_ns = TicksToUnixNs(TicksOf(info.ftLastWriteTime));
  return FileStamp{
      .exists = true,
      .device = info.dwVolumeSerialNumber,
      .inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
      .size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
      .modified_ns = modified_ns,
      .changed_ns = has_basic ? TicksToUnixNs(basic.ChangeTime.QuadPart) : modified_ns};
}

std::int64_t FileClockNowNs() {
  FILETIME now{};
  GetSystemTimePreciseAsFileTime(&now);
  return TicksToUnixNs(TicksOf(now));
}

bool IsSettled(const FileStamp& stamp, std::int64_t clock_ns) {
  return !stamp.exists ||
         (stamp.modified_ns + kSettleNs < clock_ns && stamp.changed_ns + kSettleNs < clock_ns);
}

}  // namespace quillbend::infrastructure
