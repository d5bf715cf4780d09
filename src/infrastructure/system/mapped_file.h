// A whole file's bytes, read-only: mapped into memory where the platform allows, so that
// opening a large file costs little more than the pages looked at, and read whole otherwise.
// The bytes stay valid as long as the object lives, also when another process renames a new
// file over the path (files that are replaced, never truncated, are what it is for).
// Immutable; safe from any thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace quillbend::infrastructure {

class MappedFile {
 public:
  // The file at `path`; null when it cannot be opened or read, or is not a regular file (a
  // FIFO, a device, a folder), which is never waited for.
  static std::shared_ptr<const MappedFile> Open(const std::string& path);

  virtual ~MappedFile() = default;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  std::string_view Bytes() const { return bytes_; }

 protected:
  MappedFile() = default;
  std::string_view bytes_;
};

}  // namespace quillbend::infrastructure
