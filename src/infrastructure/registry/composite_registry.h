// A writable registry with a read-only view laid under its HKEY_LOCAL_MACHINE: reads of that
// hive (and of HKEY_CLASSES_ROOT, which includes its classes) see the store's keys first, then
// the view's; every write goes to the store.
#pragma once

#include <memory>

#include "infrastructure/registry/i_registry.h"

namespace quillbend::infrastructure {

class CompositeRegistry : public IRegistry {
 public:
  CompositeRegistry(std::shared_ptr<IRegistry> store, std::shared_ptr<IRegistry> machine_view)
      : store_(std::move(store)), machine_view_(std::move(machine_view)) {}

  std::unique_ptr<IRegistryKey> OpenBaseKey(RegistryHive hive) override;

 private:
  std::shared_ptr<IRegistry> store_;
  std::shared_ptr<IRegistry> machine_view_;
};

}  // namespace quillbend::infrastructure
