#include "infrastructure/registry/composite_registry.h"

#include "infrastructure/registry/registry_store.h"

namespace quillbend::infrastructure {

std::unique_ptr<IRegistryKey> CompositeRegistry::OpenBaseKey(RegistryHive hive) {
  if (hive == RegistryHive::CurrentUser) return store_->OpenBaseKey(hive);
  std::unique_ptr<IRegistryKey> machine =
      MakeMergedKey(std::string(HiveName(RegistryHive::LocalMachine)),
                    {{store_->OpenBaseKey(RegistryHive::LocalMachine), {}},
                     {machine_view_->OpenBaseKey(RegistryHive::LocalMachine), {}}},
                    true);
  if (hive == RegistryHive::LocalMachine) return machine;
  return MakeClassesRoot(store_->OpenBaseKey(RegistryHive::CurrentUser), std::move(machine));
}

}  // namespace quillbend::infrastructure
