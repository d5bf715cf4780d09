// On Windows the file is read whole: a mapped view would keep the file from being replaced.
#include <windows.h>

#include <string>

#include "domain/utf8_path.h"
#include "infrastructure/system/mapped_file.h"

namespace quillbend::infrastructure {
namespace {

class WholeFile : public MappedFile {
 public:
  explicit WholeFile(std::string bytes) : owned_(std::move(bytes)) { bytes_ = owned_; }

 private:
  std::string owned_;
};

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

}  // namespace

std::shared_ptr<const MappedFile> MappedFile::Open(const std::string& path) {
  // Shared in every way, so that another process may replace the file while it is read.
  const Handle file(CreateFileW(domain::Utf8Path(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) return nullptr;
  // Only a file on disk is read: a pipe or a device (which the name may lead to) could keep a
  // read waiting for ever.
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(file.get()) != FILE_TYPE_DISK ||
      GetFileInformationByHandle(file.get(), &info) == 0 ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return nullptr;
  }
  std::string bytes;
  bytes.reserve((static_cast<std::size_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  char buffer[1 << 16];
  for (;;) {
    DWORD read = 0;
    if (ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr) == 0) return nullptr;
    if (read == 0) break;
    bytes.append(buffer, read);
  }
  return std::make_shared<WholeFile>(std::move(bytes));
}

}  // namespace quillbend::infrastructure
