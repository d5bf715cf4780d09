// The native-messaging installer on Windows writing its keys through the registry seam.
#include <gtest/gtest.h>

#include "application/services/native_message_service.h"
#include "fakes/host_fakes.h"
#include "fakes/temp_dir.h"
#include "host/current_user_keys.h"
#include "infrastructure/registry/registry_store.h"

namespace quillbend::host {
namespace {

using application::NativeMessageService;
using domain::BrowserType;
using infrastructure::RegistryHive;

class NativeMessagingKeysTest : public ::testing::Test {
 protected:
  NativeMessageService Service(std::shared_ptr<infrastructure::IRegistry> registry) {
    NativeMessageService::Setup setup;
    setup.platform = application::PlatformKind::Windows;
    setup.app_data_dir = dir_.str() + "/Quillbend";
    setup.program_path = "C:\\Program Files\\Quillbend\\Quillbend.exe";
    setup.program_is_there = [](const std::string&) { return true; };
    setup.registry = std::make_shared<RegistryCurrentUserKeys>([registry] { return registry; });
    return NativeMessageService(std::make_shared<fakes::RecordingEventBus>(), logger_,
                                std::move(setup));
  }

  static std::optional<std::string> DefaultValue(infrastructure::IRegistry& registry,
                                                 const std::string& path) {
    auto key = registry.OpenBaseKey(RegistryHive::CurrentUser)->OpenSubKey(path);
    if (!key) return std::nullopt;
    auto value = key->GetValue("");
    if (!value) return std::nullopt;
    return value->text;
  }

  fakes::TempDir dir_;
  std::shared_ptr<fakes::RecordingLogger> logger_ = std::make_shared<fakes::RecordingLogger>();
};

TEST_F(NativeMessagingKeysTest, EachVendorKeyPointsAtItsFamilysManifest) {
  auto registry = std::make_shared<infrastructure::MemoryRegistry>();
  auto service = Service(registry);
  for (BrowserType type : {BrowserType::Edge, BrowserType::Chrome, BrowserType::Brave,
                           BrowserType::Chromium, BrowserType::Vivaldi, BrowserType::Firefox,
                           BrowserType::FirefoxNightly, BrowserType::Opera}) {
    service.InstallAsync(type);
  }
  const std::string chrome = dir_.str() + "/Quillbend\\NativeMessagingHosts\\Chrome\\" +
                             NativeMessageService::kManifestFileName;
  const std::string mozilla = dir_.str() + "/Quillbend\\NativeMessagingHosts\\Mozilla\\" +
                              NativeMessageService::kManifestFileName;
  const std::pair<const char*, std::string> expected[] = {
      {"SOFTWARE\\Google\\Chrome\\NativeMessagingHosts\\", chrome},
      {"SOFTWARE\\Microsoft\\Edge\\NativeMessagingHosts\\", chrome},
      {"SOFTWARE\\BraveSoftware\\Brave-Browser\\NativeMessagingHosts\\", chrome},
      {"SOFTWARE\\Chromium\\NativeMessagingHosts\\", chrome},
      {"SOFTWARE\\Vivaldi\\NativeMessagingHosts\\", chrome},
      {"SOFTWARE\\Mozilla\\NativeMessagingHosts\\", mozilla},
  };
  for (const auto& [vendor, file] : expected) {
    EXPECT_EQ(DefaultValue(*registry, std::string(vendor) + NativeMessageService::kHostName), file)
        << vendor;
  }
  EXPECT_EQ(
      registry->OpenBaseKey(RegistryHive::CurrentUser)->OpenSubKey("SOFTWARE\\Opera Software"),
      nullptr);
  std::string text = fakes::ReadFile(chrome);
  EXPECT_NE(text.find("\"path\": \"C:\\\\Program Files\\\\Quillbend\\\\Quillbend.exe\",\r\n"),
            std::string::npos)
      << text;
}

TEST_F(NativeMessagingKeysTest, ReadOnlyRegistryFailsTheInstallAndKeepsTheFile) {
  auto registry = std::make_shared<infrastructure::MemoryRegistry>(
      infrastructure::NewRegistryRoot(), /*read_only=*/true);
  auto service = Service(registry);
  EXPECT_THROW(service.InstallAsync(BrowserType::Chrome), std::exception);
  ASSERT_EQ(logger_->Lines(application::LogLevel::Error).size(), 1u);
  EXPECT_TRUE(logger_->Lines(application::LogLevel::Error)[0].starts_with(
      "Could not install native message handler: "));
  EXPECT_TRUE(std::filesystem::exists(dir_.str() + "/Quillbend\\NativeMessagingHosts\\Chrome\\" +
                                      NativeMessageService::kManifestFileName));
}

}  // namespace
}  // namespace quillbend::host
