/*
 * Runs the shared backend suite on the in-memory registry, whose factory ignores the folder. It
 * also checks two things that suite does not reach: how key paths are split, and how a memory
 * registry built from a prepared tree behaves when marked read-only.
 */
#include "infrastructure/registry/registry_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "infrastructure/registry/registry_backend_test.h"

namespace quillbend::infrastructure {
namespace {

using ::testing::ElementsAre;

INSTANTIATE_TEST_SUITE_P(Memory, RegistryBackendTest,
                         ::testing::Values(RegistryBackend{
                             "Memory",
                             [](const std::filesystem::path&) -> std::unique_ptr<IRegistry> {
                               return std::make_unique<MemoryRegistry>();
                             }}),
                         BackendName);

// Only backslashes separate names. Leading, trailing and doubled backslashes yield no empty names,
// empty text yields none at all, and a forward slash stays inside a name.
TEST(RegistryKeyPathTest, SplitsAtBackslashesAndDropsEmptyNames) {
  EXPECT_THAT(SplitKeyPath("SOFTWARE\\Classes\\QuillbendURL"),
              ElementsAre("SOFTWARE", "Classes", "QuillbendURL"));
  EXPECT_THAT(SplitKeyPath("\\A\\\\B\\"), ElementsAre("A", "B"));
  EXPECT_TRUE(SplitKeyPath("").empty());
  EXPECT_THAT(SplitKeyPath("a/b"), ElementsAre("a/b"));
}

// Even a key opened with the writable flag refuses writes, and so does the classes view. A refused
// create leaves nothing behind.
TEST(ReadOnlyMemoryRegistryTest, ServesItsTreeAndRefusesWrites) {
  RegistryNode root = NewRegistryRoot();
  root.FindChild("HKEY_LOCAL_MACHINE")
      ->Create({"SOFTWARE", "RegisteredApplications"})
      .SetValue("Browser", RegistryValue::String("SOFTWARE\\Browser\\Capabilities"));
  MemoryRegistry registry(std::move(root), /*read_only=*/true);

  auto machine = registry.OpenBaseKey(RegistryHive::LocalMachine);
  EXPECT_FALSE(machine->IsWritable());
  auto apps = machine->OpenSubKey("SOFTWARE\\RegisteredApplications", true);
  ASSERT_NE(apps, nullptr);
  EXPECT_THAT(apps->GetValueNames(), ElementsAre("Browser"));
  EXPECT_THROW(apps->SetValue("x", RegistryValue::DWord(1)), RegistryError);
  EXPECT_THROW(machine->CreateSubKey("SOFTWARE\\New"), RegistryError);
  EXPECT_THROW(registry.OpenBaseKey(RegistryHive::ClassesRoot)->CreateSubKey("ProgId"),
               RegistryError);
  EXPECT_EQ(machine->OpenSubKey("SOFTWARE\\New"), nullptr);
}

}  // namespace
}  // namespace quillbend::infrastructure
