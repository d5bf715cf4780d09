// The registry seam over the Win32 registry. HKEY_CLASSES_ROOT is built as the merged view of
// the two "SOFTWARE\Classes" keys, as Windows builds it, so that reads and writes through it
// behave alike on every Windows and under Wine.
#pragma once

#include <memory>
#include <string>

#include "infrastructure/registry/i_registry.h"

namespace quillbend::infrastructure {

class Win32Registry : public IRegistry {
 public:
  // The system's own hives.
  Win32Registry() = default;
  // Both hives kept below HKEY_CURRENT_USER\<sandbox>\<hive name> instead (tests); the key
  // names still name the hives.
  explicit Win32Registry(std::string sandbox) : sandbox_(std::move(sandbox)) {}

  std::unique_ptr<IRegistryKey> OpenBaseKey(RegistryHive hive) override;

 private:
  std::string sandbox_;
};

}  // namespace quillbend::infrastructure
