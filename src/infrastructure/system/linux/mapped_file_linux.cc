#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "infrastructure/system/mapped_file.h"

namespace quillbend::infrastructure {
namespace {

class PosixMappedFile : public MappedFile {
 public:
  PosixMappedFile(void* address, std::size_t size) : address_(address), size_(size) {
    bytes_ = std::string_view(static_cast<const char*>(address), size);
  }
  ~PosixMappedFile() override {
    if (address_ != nullptr) ::munmap(address_, size_);
  }

 private:
  void* address_;
  std::size_t size_;
};

}  // namespace

std::shared_ptr<const MappedFile> MappedFile::Open(const std::string& path) {
  // Without blocking: opening a FIFO for reading would wait for a writer. Whatever the name
  // holds once open (it may have been replaced meanwhile), only a regular file is read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  const auto size = static_cast<std::size_t>(st.st_size);
  void* address = nullptr;
  if (size > 0) {
    // Populated at once: the kernel maps the cached pages in one go instead of one fault each.
    address = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  }
  ::close(fd);
  if (address == MAP_FAILED) return nullptr;
  return std::make_shared<PosixMappedFile>(address, size);
}

}  // namespace quillbend::infrastructure
