// What logging needs from the operating system: the line break, local time with its offset,
// the debugger's output channel, and a log file that several processes append to at once.
// One implementation per platform (linux/, windows/).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

namespace spdlog::sinks {
class sink;
}

namespace quillbend::host {

// The platform line break ("\n", or "\r\n" on Windows).
extern const char kNewLine[];

// The local calendar time of `t`, and its offset from UTC in seconds.
std::tm LocalTime(std::time_t t, long* utc_offset_seconds);

// A sink for the debugger's output channel: standard error on Linux (never standard output,
// which carries the native-messaging protocol), OutputDebugString on Windows.
std::shared_ptr<spdlog::sinks::sink> MakeDebugOutputSink();

// A log file opened for appending and shared with other processes that append to it too.
// Each Append is one atomic step with respect to those processes: the size check and the
// write happen under an exclusive lock on the file, and the entry is written with one write.
class AppendFile {
 public:
  enum class Result {
    kWritten,
    kFull,  // the entry would take the file past the limit; nothing written
    kGone,  // the file was deleted since it was opened; nothing written
    kFailed,
  };

  virtual ~AppendFile() = default;
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;

  // Creates the file when missing, and then sets `*created` (when given). Null when it cannot
  // be opened.
  static std::unique_ptr<AppendFile> Open(const std::string& path, bool* created = nullptr);

  // Writes `size` bytes at the end unless the file already holds data and the entry would take
  // it past `limit` bytes.
  virtual Result Append(const char* data, std::size_t size, std::uint64_t limit) = 0;

 protected:
  AppendFile() = default;
};

}  // namespace quillbend::host
