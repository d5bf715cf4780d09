// The registry kept in one JSON file, "registry.json", in a folder (the data folder in the
// program). Every write takes an exclusive flock on "registry.lock" beside it, reads the file
// afresh, applies the change and replaces the file atomically (a temporary file renamed over
// it), so writers in several processes never lose each other's changes and readers always see
// a whole file. Reads need no lock; a parsed file is reused while it is unchanged on disk.
// A file that cannot be parsed is an error (RegistryError), never silently replaced.
#pragma once

#include <filesystem>
#include <memory>

#include "infrastructure/registry/registry_store.h"

namespace quillbend::infrastructure {

class FileStore : public RegistryStore {
 public:
  explicit FileStore(std::filesystem::path folder);

  bool IsReadOnly() const override { return false; }
  void Read(const std::function<void(const RegistryNode& root)>& reader) override;
  void Write(const std::function<void(RegistryNode& root)>& writer) override;

  const std::filesystem::path& file() const { return file_; }

 private:
  struct Stamp {
    bool exists = false;
    unsigned long long device = 0, inode = 0, size = 0;
    long long mtime_sec = 0, mtime_nsec = 0;
    bool operator==(const Stamp&) const = default;
  };
  Stamp CurrentStamp() const;
  void Refresh();  // reloads the cache when the file changed; mutex_ held
  void Save(const RegistryNode& root) const;

  std::filesystem::path folder_;
  std::filesystem::path file_;
  std::filesystem::path lock_file_;
  std::mutex mutex_;
  RegistryNode cache_;
  Stamp cache_stamp_;
  bool loaded_ = false;
};

class FileRegistry : public StoreRegistry {
 public:
  explicit FileRegistry(std::filesystem::path folder)
      : StoreRegistry(std::make_shared<FileStore>(std::move(folder))) {}
};

// The tree as the file holds it, and back; exposed for tests of the file format.
std::string SerializeRegistry(const RegistryNode& root);
RegistryNode ParseRegistry(const std::string& text);  // throws RegistryError

}  // namespace quillbend::infrastructure
