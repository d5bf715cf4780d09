#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fakes/fakes.h"
#include "fakes/temp_dir.h"
#include "infrastructure/browsers/browser_service.h"
#include "infrastructure/browsers/linux/desktop_entry_writer.h"
#include "infrastructure/browsers/registry_writer.h"
#include "infrastructure/registry/composite_registry.h"
#include "infrastructure/registry/linux/desktop_entry_registry.h"
#include "infrastructure/registry/linux/file_registry.h"

namespace quillbend::infrastructure {
namespace {

namespace fs = std::filesystem;
using domain::BrowserType;

// Given desktop entries of installed browsers and the program's own registration in the
// file store, discovery should find the browsers by their programs, and not the program.
class DesktopDiscoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Flatpak's exports come first in XDG_DATA_DIRS, as Flatpak sets it up.
    fs::create_directories(root_.path() / "flatpak");
    fs::create_directories(root_.path() / "applications");
    registry_ = std::make_shared<CompositeRegistry>(
        std::make_shared<FileRegistry>(root_.path() / "data"),
        std::make_shared<DesktopEntryRegistry>(
            std::vector<fs::path>{root_.path() / "flatpak", root_.path() / "applications"}));
  }

  void Entry(const std::string& id, const std::string& name, const std::string& exec,
             const char* folder = "applications") {
    std::ofstream(root_.path() / folder / id)
        << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << exec
        << "\nMimeType=text/html;x-scheme-handler/http;x-scheme-handler/https;\n";
  }

  fakes::TempDir root_;
  std::shared_ptr<IRegistry> registry_;
};

TEST_F(DesktopDiscoveryTest, FindsInstalledBrowsersButNotItself) {
  // A folder name that would type the program as Chrome.
  const std::string own = (root_.path() / "chrome-tools" / "quillbend").string();
  Entry("firefox-esr.desktop", "Firefox ESR", "/usr/lib/firefox-esr/firefox-esr %u");
  Entry("chromium.desktop", "Chromium", "/usr/bin/chromium %U");
  Entry("quillbend.desktop", "Link Router", "\"" + own + "\" %u");
  Entry("editor.desktop", "Editor", "/usr/bin/editor %u");
  fakes::FakeLoggerFactory logs;
  auto writer = std::make_shared<RegistryWriter>(registry_, std::make_shared<fakes::FakeNotifier>(),
                                                 logs.CreateLogger("RegistryWriter"), own,
                                                 [](const std::string&) { return true; });
  ASSERT_TRUE(writer->RegisterAsync());

  BrowserService service({.Registry = registry_, .Writer = writer});
  std::vector<std::tuple<std::string, BrowserType, std::string>> found;
  for (const auto& [id, browser] : service.FindBrowsers()) {
    found.emplace_back(browser->CosmeticName(), browser->Type(), browser->Command());
  }
  EXPECT_THAT(found, ::testing::ElementsAre(
                         std::make_tuple("Chromium", BrowserType::Chromium, "/usr/bin/chromium"),
                         std::make_tuple("Firefox", BrowserType::Firefox,
                                         "/usr/lib/firefox-esr/firefox-esr")));
  EXPECT_EQ(writer->GetStatus(), RegistrationStatus::Registered);
}

TEST_F(DesktopDiscoveryTest, FindsInstalledBrowsersButNotItsOwnDesktopEntry) {
  const std::string own = (root_.path() / "chrome-tools" / "quillbend").string();
  Entry("chromium.desktop", "Chromium", "/usr/bin/chromium %U");
  fakes::FakeLoggerFactory logs;
  auto writer = std::make_shared<DesktopEntryWriter>(
      std::make_shared<fakes::FakeNotifier>(), logs.CreateLogger("DesktopEntryWriter"), own,
      DesktopEntryWriter::Options{
          .ApplicationsDir = root_.path() / "applications",
          .MimeAppsFile = root_.path() / "config" / "mimeapps.list",
          .OpenSettings = [] { return DesktopEntryWriter::SettingsStart::kStarted; }});
  ASSERT_TRUE(writer->RegisterAsync());

  BrowserService service({.Registry = registry_, .Writer = writer});
  std::vector<std::string> found;
  for (const auto& [id, browser] : service.FindBrowsers()) found.push_back(browser->Command());
  EXPECT_THAT(found, ::testing::ElementsAre("/usr/bin/chromium"));
  EXPECT_TRUE(service.IsDefaultAsync());
}

std::vector<std::pair<BrowserType, std::string>> TypesAndCommands(BrowserService& service) {
  std::vector<std::pair<BrowserType, std::string>> found;
  for (const auto& [id, browser] : service.FindBrowsers()) {
    found.emplace_back(browser->Type(), browser->Command());
  }
  return found;
}

TEST_F(DesktopDiscoveryTest, EntriesOfOneNameAreEachTheirOwnApplication) {
  // A Flatpak and a distribution build of one browser; the Flatpak starts through a launcher
  // that names no browser.
  Entry("org.mozilla.firefox.desktop", "Firefox",
        "/usr/bin/flatpak run --branch=stable --command=firefox org.mozilla.firefox @@u %u @@",
        "flatpak");
  Entry("firefox.desktop", "Firefox", "/usr/lib/firefox/firefox %u");
  Entry("firefox-esr.desktop", "Firefox", "/usr/lib/firefox-esr/firefox-esr %u");

  BrowserService service({.Registry = registry_});
  EXPECT_THAT(TypesAndCommands(service),
              ::testing::UnorderedElementsAre(
                  std::make_pair(BrowserType::Firefox, "/usr/lib/firefox/firefox"),
                  std::make_pair(BrowserType::Firefox, "/usr/lib/firefox-esr/firefox-esr")));
}

TEST_F(DesktopDiscoveryTest, AProgramPathIsNeverCutAtExe) {
  Entry("firefox.desktop", "Firefox", "/opt/firefox.executables/firefox %u");
  Entry("chromium.desktop", "Chromium", "/home/jo.Exeter/.local/bin/chromium %U");

  BrowserService service({.Registry = registry_});
  EXPECT_THAT(TypesAndCommands(service),
              ::testing::UnorderedElementsAre(
                  std::make_pair(BrowserType::Firefox, "/opt/firefox.executables/firefox"),
                  std::make_pair(BrowserType::Chromium, "/home/jo.Exeter/.local/bin/chromium")));
}

}  // namespace
}  // namespace quillbend::infrastructure
