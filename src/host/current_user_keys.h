// The native-messaging installer's registry operations over the registry seam.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "application/contracts/i_current_user_keys.h"
#include "infrastructure/registry/i_registry.h"

namespace quillbend::host {

class RegistryCurrentUserKeys : public application::ICurrentUserKeys {
 public:
  // `open_registry` is called at the first write, so resolving the host costs nothing where
  // no key is ever written.
  explicit RegistryCurrentUserKeys(
      std::function<std::shared_ptr<infrastructure::IRegistry>()> open_registry)
      : open_registry_(std::move(open_registry)) {}

  void SetDefaultValue(const std::string& key_path, const std::string& value) override {
    auto registry = open_registry_();
    auto key =
        registry->OpenBaseKey(infrastructure::RegistryHive::CurrentUser)->CreateSubKey(key_path);
    key->SetValue("", infrastructure::RegistryValue::String(value));
  }

  bool DeleteKey(const std::string& key_path) override {
    auto user = open_registry_()->OpenBaseKey(infrastructure::RegistryHive::CurrentUser);
    if (!user->OpenSubKey(key_path)) return false;
    user->DeleteSubKeyTree(key_path, /*throw_on_missing=*/false);
    return true;
  }

 private:
  std::function<std::shared_ptr<infrastructure::IRegistry>()> open_registry_;
};

}  // namespace quillbend::host
