#include "host/stdio_streams.h"

#include <windows.h>

#include <stdexcept>
#include <string>

namespace quillbend::host {
namespace {

std::runtime_error LastError(const char* what) {
  return std::runtime_error(std::string(what) + " failed with error " +
                            std::to_string(GetLastError()));
}

class HandleInput : public application::IByteInput {
 public:
  explicit HandleInput(HANDLE handle) : handle_(handle) {}
  ~HandleInput() override { CloseHandle(handle_); }
  std::size_t Read(char* buffer, std::size_t size) override {
    DWORD read = 0;
    DWORD chunk = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
    if (!ReadFile(handle_, buffer, chunk, &read, nullptr)) {
      if (GetLastError() == ERROR_BROKEN_PIPE) return 0;  // the browser closed its end
      throw LastError("ReadFile");
    }
    return read;
  }

 private:
  HANDLE handle_;
};

class HandleOutput : public application::IByteOutput {
 public:
  explicit HandleOutput(HANDLE handle) : handle_(handle) {}
  ~HandleOutput() override { CloseHandle(handle_); }
  void Write(const char* data, std::size_t size) override {
    while (size > 0) {
      DWORD written = 0;
      DWORD chunk = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
      if (!WriteFile(handle_, data, chunk, &written, nullptr)) throw LastError("WriteFile");
      data += written;
      size -= written;
    }
  }
  void Flush() override { FlushFileBuffers(handle_); }

 private:
  HANDLE handle_;
};

HANDLE TakeOver(DWORD which, DWORD access) {
  HANDLE process = GetCurrentProcess();
  HANDLE copy = INVALID_HANDLE_VALUE;
  DuplicateHandle(process, GetStdHandle(which), process, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS);
  HANDLE null_handle = CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
  if (null_handle != INVALID_HANDLE_VALUE) SetStdHandle(which, null_handle);
  return copy;
}

}  // namespace

application::ByteStreams OpenStdioStreams() {
  return {std::make_unique<HandleInput>(TakeOver(STD_INPUT_HANDLE, GENERIC_READ)),
          std::make_unique<HandleOutput>(TakeOver(STD_OUTPUT_HANDLE, GENERIC_WRITE))};
}

// A missing standard handle is a null handle that no file takes over, and Windows has no signal
// for a broken pipe: nothing to prepare.
void PrepareStandardStreams() {}

}  // namespace quillbend::host
