/*
 * Tests CompositeRegistry, which layers a writable MemoryRegistry store over a read-only
 * MemoryRegistry view. Reads through HKEY_LOCAL_MACHINE and HKEY_CLASSES_ROOT see both layers,
 * with the store's values listed first. Every write lands in the store and leaves the view
 * untouched. The fixture builds the view and the composite over it for each test, and the tests
 * reach into store_ and view_ directly to check where the data ended up.
 */
#include "infrastructure/registry/composite_registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "infrastructure/registry/registry_store.h"

namespace quillbend::infrastructure {
namespace {

using ::testing::ElementsAre;

// Given a writable store and a read-only view of installed applications, we should read the
// view through HKEY_LOCAL_MACHINE and HKEY_CLASSES_ROOT and write only to the store.
class CompositeRegistryTest : public testing::Test {
 protected:
  // The view holds one registered application and its open command, placed under
  // HKEY_LOCAL_MACHINE\SOFTWARE\Classes so that the ClassesRoot test can find it by ProgID alone.
  CompositeRegistryTest() {
    RegistryNode root = NewRegistryRoot();
    RegistryNode& machine = *root.FindChild("HKEY_LOCAL_MACHINE");
    machine.Create({"SOFTWARE", "RegisteredApplications"})
        .SetValue("Firefox", RegistryValue::String("SOFTWARE\\Clients\\firefox\\Capabilities"));
    machine.Create({"SOFTWARE", "Classes", "firefox.desktop", "shell", "open", "command"})
        .SetValue("", RegistryValue::String("\"/usr/bin/firefox\""));
    view_ = std::make_shared<MemoryRegistry>(std::move(root), /*read_only=*/true);
    registry_ = std::make_unique<CompositeRegistry>(store_, view_);
  }

  // Default member initializers run before the constructor body, so store_ already exists when the
  // composite is built from it.
  std::shared_ptr<MemoryRegistry> store_ = std::make_shared<MemoryRegistry>();
  std::shared_ptr<MemoryRegistry> view_;
  std::unique_ptr<CompositeRegistry> registry_;
};

TEST_F(CompositeRegistryTest, MachineReadsMergeTheStoreOverTheView) {
  store_->OpenBaseKey(RegistryHive::LocalMachine)
      ->CreateSubKey("SOFTWARE\\RegisteredApplications")
      ->SetValue("Stored", RegistryValue::String("SOFTWARE\\Stored\\Capabilities"));

  auto apps = registry_->OpenBaseKey(RegistryHive::LocalMachine)
                  ->OpenSubKey("SOFTWARE\\RegisteredApplications");
  ASSERT_NE(apps, nullptr);
  // Store values come before view values; GetValue("firefox") below finds the view's "Firefox", so
  // value names match without regard to case.
  EXPECT_THAT(apps->GetValueNames(), ElementsAre("Stored", "Firefox"));
  EXPECT_EQ(apps->GetValue("firefox"),
            RegistryValue::String("SOFTWARE\\Clients\\firefox\\Capabilities"));
  EXPECT_EQ(apps->Name(), "HKEY_LOCAL_MACHINE\\SOFTWARE\\RegisteredApplications");
}

TEST_F(CompositeRegistryTest, ClassesRootFindsTheViewsProgIds) {
  auto command = registry_->OpenBaseKey(RegistryHive::ClassesRoot)
                     ->OpenSubKey("firefox.desktop\\shell\\open\\command");
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->GetValue(""), RegistryValue::String("\"/usr/bin/firefox\""));
}

TEST_F(CompositeRegistryTest, WritesGoToTheStoreOnly) {
  registry_->OpenBaseKey(RegistryHive::CurrentUser)
      ->CreateSubKey("SOFTWARE\\Classes\\QuillbendURL")
      ->SetValue("", RegistryValue::String("Quillbend"));
  auto machine = registry_->OpenBaseKey(RegistryHive::LocalMachine);
  // Opening writable a key that only the view holds still succeeds; the value written there then
  // shadows the view's value through the composite, as the checks below show.
  machine->OpenSubKey("SOFTWARE\\RegisteredApplications", true)
      ->SetValue("Firefox", RegistryValue::String("shadowed"));

  EXPECT_EQ(
      registry_->OpenBaseKey(RegistryHive::ClassesRoot)->OpenSubKey("QuillbendURL")->GetValue(""),
      RegistryValue::String("Quillbend"));
  EXPECT_EQ(machine->OpenSubKey("SOFTWARE\\RegisteredApplications")->GetValue("Firefox"),
            RegistryValue::String("shadowed"));
  EXPECT_EQ(store_->OpenBaseKey(RegistryHive::LocalMachine)
                ->OpenSubKey("SOFTWARE\\RegisteredApplications")
                ->GetValue("Firefox"),
            RegistryValue::String("shadowed"));
  EXPECT_EQ(view_->OpenBaseKey(RegistryHive::LocalMachine)
                ->OpenSubKey("SOFTWARE\\RegisteredApplications")
                ->GetValue("Firefox"),
            RegistryValue::String("SOFTWARE\\Clients\\firefox\\Capabilities"));
  // What only the view holds cannot be deleted through the composite.
  EXPECT_THROW(machine->DeleteSubKeyTree("SOFTWARE\\Classes\\firefox.desktop"), RegistryError);
}

}  // namespace
}  // namespace quillbend::infrastructure
