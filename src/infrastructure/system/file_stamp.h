// What identifies one state of a file without reading it: its identity, size and times, and
// the clock those times come from. Two equal stamps taken at different moments mean the file
// was not changed in between, provided the first was taken after the file's times had passed
// (see IsSettled); a change within the same tick of the file system's clock leaves the times
// as they were. Pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <string>

namespace quillbend::infrastructure {

struct FileStamp {
  bool exists = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;  // last change of the content
  std::int64_t changed_ns = 0;   // last change of the content or the entry (where known)
  bool operator==(const FileStamp&) const = default;
};

// The stamp of `path` now; one that does not exist when it cannot be read.
FileStamp StampFile(const std::string& path);

// The clock the file system stamps files with, read so that every file change after this call
// gets a time that is not earlier than the answer.
std::int64_t FileClockNowNs();

// True when no change made after `clock_ns` (an earlier FileClockNowNs) could leave `stamp` as
// it is: its times lie far enough before `clock_ns` for the file system's granularity.
bool IsSettled(const FileStamp& stamp, std::int64_t clock_ns);

}  // namespace quillbend::infrastructure
