// Behaviour every writable registry backend shares. Each backend instantiates the suite with a
// factory: INSTANTIATE_TEST_SUITE_P(Name, RegistryBackendTest, ::testing::Values(factory)).
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <ostream>
#include <vector>

#include "fakes/temp_dir.h"
#include "infrastructure/registry/i_registry.h"

namespace quillbend::infrastructure {

struct RegistryBackend {
  std::string name;
  // A fresh, empty registry; `folder` is an empty temporary folder the backend may use.
  std::function<std::unique_ptr<IRegistry>(const std::filesystem::path& folder)> make;
  // Wine lists a key's values sorted by name; Windows and our stores keep the order of setting.
  bool values_in_setting_order = true;
  friend void PrintTo(const RegistryBackend& c, std::ostream* os) { *os << c.name; }
};

inline std::string BackendName(const ::testing::TestParamInfo<RegistryBackend>& info) {
  return info.param.name;
}

class RegistryBackendTest : public ::testing::TestWithParam<RegistryBackend> {
 protected:
  void SetUp() override;

  std::unique_ptr<IRegistryKey> Hive(RegistryHive hive) { return registry_->OpenBaseKey(hive); }

  // Matches a key's value names: in this order where the backend keeps it, else in any order.
  ::testing::Matcher<std::vector<std::string>> ValueNames(std::vector<std::string> names) const {
    if (GetParam().values_in_setting_order) return ::testing::ElementsAreArray(names);
    return ::testing::UnorderedElementsAreArray(names);
  }

  fakes::TempDir folder_;  // outlives registry_
  std::unique_ptr<IRegistry> registry_;
};

}  // namespace quillbend::infrastructure
