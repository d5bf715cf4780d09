// Keys over a stored tree. A RegistryStore holds the whole tree (a root whose children are
// the hives); StoreRegistry hands out key handles on it and builds HKEY_CLASSES_ROOT as the
// merged view of the two class keys. MemoryRegistry keeps the tree in memory; FileRegistry
// (linux/) keeps it in a file.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "infrastructure/registry/i_registry.h"
#include "infrastructure/registry/registry_tree.h"

namespace quillbend::infrastructure {

class RegistryStore {
 public:
  RegistryStore() = default;
  RegistryStore(const RegistryStore&) = delete;
  RegistryStore& operator=(const RegistryStore&) = delete;
  virtual ~RegistryStore() = default;

  virtual bool IsReadOnly() const = 0;
  // Calls `reader` with the current tree.
  virtual void Read(const std::function<void(const RegistryNode& root)>& reader) = 0;
  // Calls `writer` with the current tree and keeps its changes; when `writer` throws, nothing
  // is kept and the exception reaches the caller. Throws RegistryError for a read-only store.
  virtual void Write(const std::function<void(RegistryNode& root)>& writer) = 0;
};

class MemoryStore : public RegistryStore {
 public:
  explicit MemoryStore(RegistryNode root = NewRegistryRoot(), bool read_only = false)
      : root_(std::move(root)), read_only_(read_only) {}

  bool IsReadOnly() const override { return read_only_; }
  void Read(const std::function<void(const RegistryNode& root)>& reader) override;
  void Write(const std::function<void(RegistryNode& root)>& writer) override;

 private:
  std::mutex mutex_;
  RegistryNode root_;
  const bool read_only_;
};

// A registry over one store.
class StoreRegistry : public IRegistry {
 public:
  explicit StoreRegistry(std::shared_ptr<RegistryStore> store) : store_(std::move(store)) {}
  std::unique_ptr<IRegistryKey> OpenBaseKey(RegistryHive hive) override;

 private:
  std::shared_ptr<RegistryStore> store_;
};

// An empty registry in memory, for tests and for views built from other sources.
class MemoryRegistry : public StoreRegistry {
 public:
  MemoryRegistry() : StoreRegistry(std::make_shared<MemoryStore>()) {}
  // A registry holding `root` (from NewRegistryRoot); read-only when asked.
  MemoryRegistry(RegistryNode root, bool read_only)
      : StoreRegistry(std::make_shared<MemoryStore>(std::move(root), read_only)) {}
};

// HKEY_CLASSES_ROOT over two hive root keys: the keys below "SOFTWARE\Classes" of both,
// merged with the current user's winning. Writes through it go to the current user's classes.
std::unique_ptr<IRegistryKey> MakeClassesRoot(std::shared_ptr<IRegistryKey> current_user,
                                              std::shared_ptr<IRegistryKey> local_machine);

// One key seen through several layers, the first winning: a sub-key exists when it exists in
// any layer; values and sub-key names are the union, in layer order. Writes go to the first
// layer, which gets the key created when it lacks it. Each layer is a root key and the path
// below it at which this view starts.
struct RegistryLayer {
  std::shared_ptr<IRegistryKey> root;
  std::vector<std::string> prefix;
};
std::unique_ptr<IRegistryKey> MakeMergedKey(std::string name, std::vector<RegistryLayer> layers,
                                            bool writable);

}  // namespace quillbend::infrastructure
