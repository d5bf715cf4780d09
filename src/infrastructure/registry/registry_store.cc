#include "infrastructure/registry/registry_store.h"

#include <utility>

namespace quillbend::infrastructure {

namespace {

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::string SubKeyName(const std::string& parent, std::string_view path) {
  return path.empty() ? parent : parent + "\\" + std::string(path);
}

[[noreturn]] void ThrowReadOnly(const std::string& key) {
  throw RegistryError("Cannot write to the registry key " + key + ".");
}
[[noreturn]] void ThrowDeleted(const std::string& key) {
  throw RegistryError("The registry key " + key + " has been deleted.");
}
[[noreturn]] void ThrowNoValue(const std::string& key, std::string_view value) {
  throw RegistryError("No value exists with the name '" + std::string(value) + "' in " + key + ".");
}
[[noreturn]] void ThrowNoSubKey(const std::string& key, std::string_view path) {
  throw RegistryError("Cannot delete the subkey tree " + SubKeyName(key, path) +
                      " because it does not exist.");
}

std::optional<RegistryValue> Expanded(const RegistryValue* value) {
  if (value == nullptr) return std::nullopt;
  RegistryValue copy = *value;
  if (copy.kind == RegistryValueKind::ExpandString) {
    copy.text = ExpandEnvironmentReferences(copy.text);
  }
  return copy;
}

class StoreKey : public IRegistryKey {
 public:
  StoreKey(std::shared_ptr<RegistryStore> store, std::vector<std::string> path, std::string name,
           bool writable)
      : store_(std::move(store)),
        path_(std::move(path)),
        name_(std::move(name)),
        writable_(writable && !store_->IsReadOnly()) {}

  std::string Name() const override { return name_; }
  bool IsWritable() const override { return writable_; }

  std::unique_ptr<IRegistryKey> OpenSubKey(std::string_view path, bool writable) override {
    auto full = Concat(path_, SplitKeyPath(path));
    bool exists = false;
    store_->Read([&](const RegistryNode& root) { exists = root.Find(full) != nullptr; });
    if (!exists) return nullptr;
    return std::make_unique<StoreKey>(store_, std::move(full), SubKeyName(name_, path), writable);
  }

  std::unique_ptr<IRegistryKey> CreateSubKey(std::string_view path) override {
    RequireWritable();
    auto full = Concat(path_, SplitKeyPath(path));
    store_->Write([&](RegistryNode& root) {
      if (root.Find(path_) == nullptr) ThrowDeleted(name_);
      root.Create(full);
    });
    return std::make_unique<StoreKey>(store_, std::move(full), SubKeyName(name_, path), true);
  }

  std::vector<std::string> GetSubKeyNames() override {
    std::vector<std::string> names;
    store_->Read([&](const RegistryNode& root) {
      if (const RegistryNode* node = root.Find(path_)) {
        for (const auto& child : node->children) names.push_back(child.name);
      }
    });
    return names;
  }

  std::vector<std::string> GetValueNames() override {
    std::vector<std::string> names;
    store_->Read([&](const RegistryNode& root) {
      if (const RegistryNode* node = root.Find(path_)) {
        for (const auto& value : node->values) names.push_back(value.first);
      }
    });
    return names;
  }

  std::optional<RegistryValue> GetValue(std::string_view name) override {
    std::optional<RegistryValue> result;
    store_->Read([&](const RegistryNode& root) {
      if (const RegistryNode* node = root.Find(path_)) result = Expanded(node->FindValue(name));
    });
    return result;
  }

  void SetValue(std::string_view name, const RegistryValue& value) override {
    RequireWritable();
    store_->Write([&](RegistryNode& root) { ExistingNode(root).SetValue(name, value); });
  }

  void DeleteValue(std::string_view name, bool throw_on_missing) override {
    RequireWritable();
    store_->Write([&](RegistryNode& root) {
      if (!ExistingNode(root).RemoveValue(name) && throw_on_missing) ThrowNoValue(name_, name);
    });
  }

  void DeleteSubKeyTree(std::string_view path, bool throw_on_missing) override {
    RequireWritable();
    auto names = SplitKeyPath(path);
    if (names.empty()) throw RegistryError("Cannot delete the key " + name_ + " through itself.");
    std::string last = names.back();
    names.pop_back();
    store_->Write([&](RegistryNode& root) {
      RegistryNode* parent = ExistingNode(root).Find(names);
      bool removed = parent != nullptr && parent->RemoveChild(last);
      if (!removed && throw_on_missing) ThrowNoSubKey(name_, path);
    });
  }

 private:
  void RequireWritable() const {
    if (!writable_) ThrowReadOnly(name_);
  }
  RegistryNode& ExistingNode(RegistryNode& root) const {
    RegistryNode* node = root.Find(path_);
    if (node == nullptr) ThrowDeleted(name_);
    return *node;
  }

  std::shared_ptr<RegistryStore> store_;
  std::vector<std::string> path_;  // from the root: the hive's name first
  std::string name_;
  bool writable_;
};

class MergedKey : public IRegistryKey {
 public:
  MergedKey(std::string name, std::vector<RegistryLayer> layers, std::vector<std::string> path,
            bool writable)
      : name_(std::move(name)),
        layers_(std::move(layers)),
        path_(std::move(path)),
        writable_(writable) {}

  std::string Name() const override { return name_; }
  bool IsWritable() const override { return writable_; }

  std::unique_ptr<IRegistryKey> OpenSubKey(std::string_view path, bool writable) override {
    auto full = Concat(path_, SplitKeyPath(path));
    for (const auto& layer : layers_) {
      if (layer.root->OpenSubKey(JoinKeyPath(Concat(layer.prefix, full)))) {
        return std::make_unique<MergedKey>(SubKeyName(name_, path), layers_, std::move(full),
                                           writable);
      }
    }
    return nullptr;
  }

  std::unique_ptr<IRegistryKey> CreateSubKey(std::string_view path) override {
    RequireWritable();
    auto full = Concat(path_, SplitKeyPath(path));
    WriteLayer(full);
    return std::make_unique<MergedKey>(SubKeyName(name_, path), layers_, std::move(full), true);
  }

  std::vector<std::string> GetSubKeyNames() override {
    std::vector<std::string> names;
    for (auto& key : OpenLayers()) {
      if (key) AddMissing(names, key->GetSubKeyNames());
    }
    return names;
  }

  std::vector<std::string> GetValueNames() override {
    std::vector<std::string> names;
    for (auto& key : OpenLayers()) {
      if (key) AddMissing(names, key->GetValueNames());
    }
    return names;
  }

  std::optional<RegistryValue> GetValue(std::string_view name) override {
    for (auto& key : OpenLayers()) {
      if (!key) continue;
      if (auto value = key->GetValue(name)) return value;
    }
    return std::nullopt;
  }

  void SetValue(std::string_view name, const RegistryValue& value) override {
    RequireWritable();
    WriteLayer(path_)->SetValue(name, value);
  }

  void DeleteValue(std::string_view name, bool throw_on_missing) override {
    RequireWritable();
    auto key = OpenWriteLayer();
    if (key) {
      key->DeleteValue(name, throw_on_missing);
    } else if (throw_on_missing) {
      ThrowNoValue(name_, name);
    }
  }

  void DeleteSubKeyTree(std::string_view path, bool throw_on_missing) override {
    RequireWritable();
    auto key = OpenWriteLayer();
    if (key) {
      key->DeleteSubKeyTree(path, throw_on_missing);
    } else if (throw_on_missing) {
      ThrowNoSubKey(name_, path);
    }
  }

 private:
  void RequireWritable() const {
    if (!writable_ || layers_.empty()) ThrowReadOnly(name_);
  }

  std::vector<std::unique_ptr<IRegistryKey>> OpenLayers() const {
    std::vector<std::unique_ptr<IRegistryKey>> keys;
    for (const auto& layer : layers_) {
      keys.push_back(layer.root->OpenSubKey(JoinKeyPath(Concat(layer.prefix, path_))));
    }
    return keys;
  }

  std::unique_ptr<IRegistryKey> OpenWriteLayer() const {
    const auto& layer = layers_.front();
    return layer.root->OpenSubKey(JoinKeyPath(Concat(layer.prefix, path_)), true);
  }

  std::unique_ptr<IRegistryKey> WriteLayer(const std::vector<std::string>& path) const {
    const auto& layer = layers_.front();
    return layer.root->CreateSubKey(JoinKeyPath(Concat(layer.prefix, path)));
  }

  static void AddMissing(std::vector<std::string>& names, const std::vector<std::string>& more) {
    for (const auto& name : more) {
      bool seen = false;
      for (const auto& have : names) seen = seen || RegistryNamesEqual(have, name);
      if (!seen) names.push_back(name);
    }
  }

  std::string name_;
  std::vector<RegistryLayer> layers_;
  std::vector<std::string> path_;  // below each layer's prefix
  bool writable_;
};

}  // namespace

void MemoryStore::Read(const std::function<void(const RegistryNode& root)>& reader) {
  std::lock_guard lock(mutex_);
  reader(root_);
}

void MemoryStore::Write(const std::function<void(RegistryNode& root)>& writer) {
  if (read_only_) throw RegistryError("The registry is read-only.");
  std::lock_guard lock(mutex_);
  RegistryNode copy = root_;
  writer(copy);
  root_ = std::move(copy);
}

std::unique_ptr<IRegistryKey> StoreRegistry::OpenBaseKey(RegistryHive hive) {
  auto base = [this](RegistryHive h) {
    std::string name(HiveName(h));
    return std::make_unique<StoreKey>(store_, std::vector<std::string>{name}, name, true);
  };
  if (hive != RegistryHive::ClassesRoot) return base(hive);
  return MakeClassesRoot(base(RegistryHive::CurrentUser), base(RegistryHive::LocalMachine));
}

std::unique_ptr<IRegistryKey> MakeClassesRoot(std::shared_ptr<IRegistryKey> current_user,
                                              std::shared_ptr<IRegistryKey> local_machine) {
  const std::vector<std::string> classes = {"SOFTWARE", "Classes"};
  return MakeMergedKey(std::string(HiveName(RegistryHive::ClassesRoot)),
                       {{std::move(current_user), classes}, {std::move(local_machine), classes}},
                       true);
}

std::unique_ptr<IRegistryKey> MakeMergedKey(std::string name, std::vector<RegistryLayer> layers,
                                            bool writable) {
  return std::make_unique<MergedKey>(std::move(name), std::move(layers), std::vector<std::string>{},
                                     writable);
}

}  // namespace quillbend::infrastructure
