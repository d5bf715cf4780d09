/*
 * Provides the Windows side of log output: the CRLF line break, local time with its UTC offset, a
 * sink that sends formatted entries to the debugger output, and an append-only file shared between
 * processes. AppendFile::Open opens or creates the file with append-only access. Append locks the
 * whole file, checks that it is still linked and has room, writes the entry, then unlocks.
 */
#include "host/logging/log_platform.h"

#include <spdlog/sinks/base_sink.h>
#include <windows.h>

#include <mutex>
#include <string>

#include "domain/windows/wide.h"

namespace quillbend::host {

const char kNewLine[] = "\r\n";

std::tm LocalTime(std::time_t t, long* utc_offset_seconds) {
  std::tm local{};
  std::tm utc{};
  localtime_s(&local, &t);
  gmtime_s(&utc, &t);
  // Reading the UTC breakdown back through mktime as if it were local, with the same daylight
  // flag, makes the difference the offset: local 14:00 against UTC 12:00 gives 7200.
  utc.tm_isdst = local.tm_isdst;
  *utc_offset_seconds = static_cast<long>(std::difftime(std::mktime(&local), std::mktime(&utc)));
  return local;
}

namespace {

class DebugOutputSink : public spdlog::sinks::base_sink<std::mutex> {
 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t buf;
    formatter_->format(msg, buf);
    OutputDebugStringW(domain::Wide(std::string_view(buf.data(), buf.size())).c_str());
  }
  void flush_() override {}
};

class WinAppendFile : public AppendFile {
 public:
  explicit WinAppendFile(HANDLE handle) : handle_(handle) {}
  ~WinAppendFile() override { CloseHandle(handle_); }

  Result Append(const char* data, std::size_t size, std::uint64_t limit) override {
    OVERLAPPED whole{};
    // Locks the widest range the call allows from offset 0, so every writer to this file, in any
    // process, waits here and whole entries never interleave.
    if (!LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
      return Result::kFailed;
    }
    Result result = AppendLocked(data, size, limit);
    UnlockFileEx(handle_, 0, MAXDWORD, MAXDWORD, &whole);
    return result;
  }

 private:
  Result AppendLocked(const char* data, std::size_t size, std::uint64_t limit) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle_, &info)) return Result::kFailed;
    // A file that another process deleted while this handle is open has no links left; kGone tells
    // the caller to open a fresh one.
    if (info.nNumberOfLinks == 0) return Result::kGone;
    std::uint64_t current =
        (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    // An empty file takes any entry, even one over the limit, so one oversized entry cannot roll
    // files endlessly; with limit 100, current 90 and size 20, the result is kFull.
    if (current > 0 && current + size > limit) return Result::kFull;
    while (size > 0) {
      DWORD written = 0;
      // WriteFile takes a DWORD count, so larger sizes go in MAXDWORD pieces, and a short write
      // loops on the rest.
      DWORD chunk = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
      if (!WriteFile(handle_, data, chunk, &written, nullptr)) return Result::kFailed;
      data += written;
      size -= written;
    }
    return Result::kWritten;
  }

  HANDLE handle_;
};

}  // namespace

spdlog::sink_ptr MakeDebugOutputSink() { return std::make_shared<DebugOutputSink>(); }

std::unique_ptr<AppendFile> AppendFile::Open(const std::string& path, bool* created) {
  if (created != nullptr) *created = false;
  std::wstring wide = domain::Wide(path);
  // FILE_APPEND_DATA without FILE_WRITE_DATA makes every write land at the end of the file.
  HANDLE handle = CreateFileW(wide.c_str(), FILE_APPEND_DATA | SYNCHRONIZE | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  // Read right after CreateFileW: OPEN_ALWAYS sets ERROR_ALREADY_EXISTS when the file was already
  // there, and the rolling sink applies retention only to files it created.
  if (created != nullptr) *created = GetLastError() != ERROR_ALREADY_EXISTS;
  return std::make_unique<WinAppendFile>(handle);
}

}  // namespace quillbend::host
