// The registry seam over the Win32 registry, run under Wine (or Windows).
#include "infrastructure/registry/windows/win32_registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include "domain/hash.h"
#include "domain/windows/wide.h"
#include "fakes/fakes.h"
#include "infrastructure/browsers/browser_service.h"
#include "infrastructure/browsers/registry_writer.h"
#include "infrastructure/registry/registry_backend_test.h"

namespace quillbend::infrastructure {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::Not;

// A key of its own below HKEY_CURRENT_USER for each registry, deleted with the registry.
std::string SandboxName() {
  // The process id and the counter together make each sandbox name unique within a run and across
  // test processes that run at the same time.
  static int counter = 0;
  return "SOFTWARE\\QuillbendTests\\" + std::to_string(GetCurrentProcessId()) + "-" +
         std::to_string(++counter);
}

// Wine's ntdll exports wine_get_version and Windows' does not, so finding that export tells the
// two apart.
bool RunsUnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// A Win32Registry given a sandbox key name below HKEY_CURRENT_USER. Its destructor removes that
// whole key tree.
class SandboxRegistry : public Win32Registry {
 public:
  // name is taken by value, so SandboxName() runs once. The base is built from name before name_
  // moves from it, and that order keeps both with the same string.
  explicit SandboxRegistry(std::string name = SandboxName())
      : Win32Registry(name), name_(std::move(name)) {}
  ~SandboxRegistry() override { RegDeleteTreeW(HKEY_CURRENT_USER, domain::Wide(name_).c_str()); }

 private:
  std::string name_;
};

// Under Wine, the backend suite checks value names without their order.
INSTANTIATE_TEST_SUITE_P(Win32, RegistryBackendTest,
                         ::testing::Values(RegistryBackend{
                             "Win32",
                             [](const fs::path&) -> std::unique_ptr<IRegistry> {
                               return std::make_unique<SandboxRegistry>();
                             },
                             /*values_in_setting_order=*/!RunsUnderWine()}),
                         BackendName);

// A write inside a sandbox must not show up through an unsandboxed registry. Once the sandbox is
// destroyed, no key under QuillbendTests may start with this process's id.
TEST(Win32RegistryTest, SandboxedHivesLeaveTheRealOnesAlone) {
  {
    SandboxRegistry sandbox;
    sandbox.OpenBaseKey(RegistryHive::CurrentUser)
        ->CreateSubKey("SOFTWARE\\QuillbendSandboxProbe")
        ->SetValue("v", RegistryValue::DWord(1));
    EXPECT_EQ(Win32Registry()
                  .OpenBaseKey(RegistryHive::CurrentUser)
                  ->OpenSubKey("SOFTWARE\\QuillbendSandboxProbe"),
              nullptr);
  }
  // The sandbox went with its registry.
  EXPECT_THAT(Win32Registry()
                  .OpenBaseKey(RegistryHive::CurrentUser)
                  ->CreateSubKey("SOFTWARE\\QuillbendTests")
                  ->GetSubKeyNames(),
              Not(Contains(::testing::StartsWith(std::to_string(GetCurrentProcessId()) + "-"))));
}

// Browsers registered in the system's own hives, the way installers write them, are found; the
// test removes what it wrote.
class Win32DiscoveryTest : public ::testing::Test {
 protected:
  // Cleanup runs in the destructor, so it also happens when a test fails partway. Every delete
  // passes false, so parts that are missing are skipped.
  ~Win32DiscoveryTest() override {
    for (RegistryHive hive : {RegistryHive::LocalMachine, RegistryHive::CurrentUser}) {
      auto root = registry_->OpenBaseKey(hive);
      if (auto apps = root->OpenSubKey("SOFTWARE\\RegisteredApplications", true)) {
        apps->DeleteValue(AppName(hive), false);
      }
      root->DeleteSubKeyTree("SOFTWARE\\Clients\\StartMenuInternet\\" + AppName(hive), false);
      root->DeleteSubKeyTree("SOFTWARE\\Classes\\" + ProgId(hive), false);
    }
  }

  // Each hive gets distinct names, so the machine install and the user install live side by side.
  static std::string AppName(RegistryHive hive) {
    return std::string("Quillbend Test ") +
           (hive == RegistryHive::LocalMachine ? "Machine" : "User") + " Browser";
  }
  static std::string ProgId(RegistryHive hive) {
    return hive == RegistryHive::LocalMachine ? "QuillbendTestMachineHTML"
                                              : "QuillbendTestUserHTML";
  }

  // Writes three things: a RegisteredApplications value pointing at the Capabilities path, an
  // https URL association naming the ProgId, and that ProgId's open command.
  void Install(RegistryHive hive, const std::string& command) {
    auto root = registry_->OpenBaseKey(hive);
    const std::string caps =
        "SOFTWARE\\Clients\\StartMenuInternet\\" + AppName(hive) + "\\Capabilities";
    root->CreateSubKey("SOFTWARE\\RegisteredApplications")
        ->SetValue(AppName(hive), RegistryValue::String(caps));
    root->CreateSubKey(caps + "\\URLAssociations")
        ->SetValue("https", RegistryValue::String(ProgId(hive)));
    root->CreateSubKey("SOFTWARE\\Classes\\" + ProgId(hive) + "\\shell\\open\\command")
        ->SetValue("", RegistryValue::String(command));
  }

  // This registry is not a sandbox, so these writes reach the system's own hives, and the
  // destructor removes them.
  std::shared_ptr<IRegistry> registry_ = CreatePlatformRegistry();
};

// Each browser's Command is expected to be the bare executable path, with quotes and arguments
// dropped. The user's browser is expected to be keyed by the hash of that path, which contains a
// non-ASCII letter.
TEST_F(Win32DiscoveryTest, FindsBrowsersInstalledForTheMachineAndForTheUser) {
  const std::string machine_exe = "C:\\Program Files\\Mozilla Firefox\\firefox.exe";
  const std::string user_exe = "C:\\Users\\Café\\AppData\\Local\\Google\\Chrome\\chrome.exe";
  Install(RegistryHive::LocalMachine, "\"" + machine_exe + "\" --single-argument %1");
  Install(RegistryHive::CurrentUser, "\"" + user_exe + "\" -- \"%1\"");

  BrowserService service({.Registry = registry_});
  std::vector<std::string> commands;
  for (const auto& [id, browser] : service.FindBrowsers()) {
    commands.push_back(browser->Command());
    if (browser->Command() == user_exe) {
      EXPECT_EQ(id, domain::Hash::Compute(user_exe));
    }
  }
  EXPECT_THAT(commands, Contains(machine_exe));
  EXPECT_THAT(commands, Contains(user_exe));
}

// Registration writes its layout under the user's hive and removes it again.
TEST(Win32RegistrationTest, WritesAndRemovesTheRegistration) {
  // The sandbox already holds another app's RegisteredApplications entry, and that entry must
  // survive both registering and unregistering.
  auto registry = std::make_shared<SandboxRegistry>();
  auto user = registry->OpenBaseKey(RegistryHive::CurrentUser);
  user->CreateSubKey("SOFTWARE\\RegisteredApplications")
      ->SetValue("Other App", RegistryValue::String("SOFTWARE\\Other\\Capabilities"));
  const std::string exe = "C:\\Program Files\\Quillbend\\quillbend.exe";
  fakes::FakeLoggerFactory logs;
  std::vector<std::string> opened;
  // The callback records each URI the writer asks to open and reports success. Registering is
  // expected to open kSettingsUri exactly once.
  RegistryWriter writer(registry, std::make_shared<fakes::FakeNotifier>(),
                        logs.CreateLogger("RegistryWriter"), exe,
                        [&opened](const std::string& uri) {
                          opened.push_back(uri);
                          return true;
                        });

  ASSERT_TRUE(writer.RegisterAsync());
  EXPECT_EQ(writer.GetStatus(), RegistrationStatus::Registered);
  EXPECT_THAT(opened, ::testing::ElementsAre(std::string(RegistryWriter::kSettingsUri)));
  auto command = user->OpenSubKey("SOFTWARE\\Classes\\QuillbendURL\\shell\\open\\command");
  ASSERT_NE(command, nullptr);
  ASSERT_TRUE(command->GetValue("").has_value());
  EXPECT_THAT(command->GetValue("")->text, ::testing::HasSubstr(exe));
  EXPECT_EQ(user->OpenSubKey("SOFTWARE\\RegisteredApplications")->GetValue("Quillbend"),
            RegistryValue::String("SOFTWARE\\Quillbend\\Capabilities"));
  // The merged classes view shows the user's ProgId as Windows does.
  EXPECT_NE(registry->OpenBaseKey(RegistryHive::ClassesRoot)->OpenSubKey("QuillbendURL"), nullptr);

  // Unregistering must remove the Capabilities tree, the ProgId key and the Quillbend entry, while
  // Other App keeps its value.
  ASSERT_TRUE(writer.UnregisterAsync());
  EXPECT_EQ(writer.GetStatus(), RegistrationStatus::NotRegistered);
  EXPECT_EQ(user->OpenSubKey("SOFTWARE\\Quillbend"), nullptr);
  EXPECT_EQ(user->OpenSubKey("SOFTWARE\\Classes\\QuillbendURL"), nullptr);
  EXPECT_EQ(user->OpenSubKey("SOFTWARE\\RegisteredApplications")->GetValue("Quillbend"),
            std::nullopt);
  EXPECT_EQ(user->OpenSubKey("SOFTWARE\\RegisteredApplications")->GetValue("Other App"),
            RegistryValue::String("SOFTWARE\\Other\\Capabilities"));
}

}  // namespace
}  // namespace quillbend::infrastructure
