// The registry kept in one JSON file, "registry.json", in a folder (the data folder in the
// program). Every write takes an exclusive flock on "registry.lock" beside it, reads the file
// afresh, applies the change and replaces the file atomically (a temporary file renamed over
// it), so writers in several processes never lose each other's changes and readers always see
// a whole file. Reads need no lock; a parsed file is reused while it is unchanged on disk.
// A damaged file (one that is not the store's JSON) is moved aside under the lock, renamed
// "registry.json.damaged-<UTC time>", logged at Error, and the store goes on empty. A file of
// an unknown format (a later version's) is an error (RegistryError), never replaced.
#pragma once

#include <filesystem>
#include <memory>

#include "infrastructure/registry/registry_store.h"

namespace quillbend::infrastructure {

class FileStore : public RegistryStore {
 public:
  // `logger` may be null.
  explicit FileStore(std::filesystem::path folder,
                     std::shared_ptr<application::ILogger> logger = nullptr);

  bool IsReadOnly() const override { return false; }
  void Read(const std::function<void(const RegistryNode& root)>& reader) override;
  void Write(const std::function<void(RegistryNode& root)>& writer) override;

  const std::filesystem::path& file() const { return file_; }

  // Which file, as it was when it was looked at.
  struct Stamp {
    bool exists = false;
    unsigned long long device = 0, inode = 0, size = 0;
    long long mtime_sec = 0, mtime_nsec = 0;
    bool operator==(const Stamp&) const = default;
  };

 private:
  Stamp CurrentStamp() const;
  // Reloads the cache when the file changed; mutex_ held, and the file lock when `locked`.
  void Refresh(bool locked);
  // Moves the damaged file read with `stamp` aside, unless it has been replaced since.
  void SetAsideDamaged(const Stamp& stamp, const std::string& why, bool locked);
  void Save(const RegistryNode& root) const;

  std::shared_ptr<application::ILogger> logger_;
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
  explicit FileRegistry(std::filesystem::path folder,
                        std::shared_ptr<application::ILogger> logger = nullptr)
      : StoreRegistry(std::make_shared<FileStore>(std::move(folder), std::move(logger))) {}
};

// What ParseRegistry throws for a file that is not the store's JSON at all.
class DamagedRegistryError : public RegistryError {
 public:
  using RegistryError::RegistryError;
};

// The tree as the file holds it, and back; exposed for tests of the file format.
std::string SerializeRegistry(const RegistryNode& root);
// Throws DamagedRegistryError for text that is not the store's JSON, RegistryError for a
// format it does not know.
RegistryNode ParseRegistry(const std::string& text);

}  // namespace quillbend::infrastructure
