// Behaviour every writable registry backend shares. Each backend instantiates the suite with a
// factory: INSTANTIATE_TEST_SUITE_P(Name, RegistryBackendTest, ::::testing::Values(factory)).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <ostream>

#include "fakes/temp_dir.h"
#include "infrastructure/registry/i_registry.h"

namespace quillbend::infrastructure {

struct RegistryBackend {
  std::string name;
  // A fresh, empty registry; `folder` is an empty temporary folder the backend may use.
  std::function<std::unique_ptr<IRegistry>(const std::filesystem::path& folder)> make;
  friend void PrintTo(const RegistryBackend& c, std::ostream* os) { *os << c.name; }
};

inline std::string BackendName(const ::testing::TestParamInfo<RegistryBackend>& info) {
  return info.param.name;
}

class RegistryBackendTest : public ::testing::TestWithParam<RegistryBackend> {
 protected:
  void SetUp() override;

  std::unique_ptr<IRegistryKey> Hive(RegistryHive hive) { return registry_->OpenBaseKey(hive); }

  fakes::TempDir folder_;  // outlives registry_
  std::unique_ptr<IRegistry> registry_;
};

}  // namespace quillbend::infrastructure
