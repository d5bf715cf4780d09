#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fakes/fakes.h"
#include "fakes/temp_dir.h"
#include "infrastructure/browsers/browser_service.h"
#include "infrastructure/browsers/linux/desktop_entry_writer.h"
#include "infrastructure/browsers/registry_writer.h"
#include "infrastructure/registry/composite_registry.h"
#include "infrastructure/registry/linux/desktop_entry_registry.h"
#include "infrastructure/registry/linux/file_registry.h"
#include "infrastructure/system/proc.h"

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

// Given one browser of each kind of installation, each the only browser of its desktop (its
// entry's folder is all of XDG_DATA_DIRS, as Flatpak's and snapd's session set-up add them),
// discovery should find it with the program that starts it as its entry does, and a launch
// should hand that program the profile arguments and the link intact.
TEST(PackagedBrowserDiscoveryTest, FindsEachKindOfInstallationAndStartsItAsItsEntryDoes) {
  fakes::TempDir root;
  const fs::path system = root.path() / "var/lib/flatpak/exports";
  const fs::path user = root.path() / "home/.local/share/flatpak/exports";
  // A program that notes how it was started: its path, then each argument, '|' between.
  auto program = [&](const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\nIFS='|'\nprintf '%s|%s\\n' \"$0\" \"$*\" >> '"
                        << (root.path() / "started").string() << "'\n";
    ::chmod(path.c_str(), 0755);
    return path.string();
  };
  auto entry = [](const fs::path& path, const std::string& exec, const std::string& extra) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "[Desktop Entry]\nType=Application\nName=Browser\nExec=" << exec
                        << "\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n"
                        << extra;
  };
  const std::string flatpak_exec =
      "/usr/bin/flatpak run --branch=stable --arch=x86_64 --command=%s --file-forwarding %s "
      "@@u %u @@";
  auto flatpak = [&](const char* command, const char* app_id) {
    std::string exec = flatpak_exec;
    exec.replace(exec.find("%s"), 2, command);
    exec.replace(exec.find("%s"), 2, app_id);
    return exec;
  };

  struct Case {
    const char* label;
    fs::path applications;  // the one folder of desktop entries
    std::string command;    // what the found browser starts; empty: none is found
    BrowserType type;
    std::string started;  // the noted start of a link opened with profile "Work"
  };
  const std::string plain = program(root.path() / "opt/firefox/firefox");
  entry(root.path() / "plain/applications/firefox.desktop", "\"" + plain + "\" %u", "");
  const std::string system_firefox = program(system / "bin/org.mozilla.firefox");
  entry(system / "share/applications/org.mozilla.firefox.desktop",
        flatpak("firefox", "org.mozilla.firefox"), "X-Flatpak=org.mozilla.firefox\n");
  const std::string user_chromium = program(user / "bin/org.chromium.Chromium");
  entry(user / "share/applications/org.chromium.Chromium.desktop",
        flatpak("chromium", "org.chromium.Chromium"), "X-Flatpak=org.chromium.Chromium\n");
  // Installed without its launcher (a broken installation): nothing to start.
  const fs::path broken = root.path() / "broken/flatpak/exports";
  entry(broken / "share/applications/org.mozilla.firefox.desktop",
        flatpak("firefox", "org.mozilla.firefox"), "X-Flatpak=org.mozilla.firefox\n");
  // snapd's copy of a snap's entry.
  const fs::path snapd = root.path() / "var/lib/snapd/desktop/applications";
  entry(snapd / "firefox_firefox.desktop",
        "env BAMF_DESKTOP_FILE_HINT=/var/lib/snapd/desktop/applications/firefox_firefox.desktop "
        "/snap/bin/firefox %u",
        "");
  const Case cases[] = {
      {"plain", root.path() / "plain/applications", plain, BrowserType::Firefox,
       plain + "|-P|Work|https://example.org/?q=a b"},
      {"flatpak system", system / "share/applications", system_firefox, BrowserType::Firefox,
       system_firefox + "|-P|Work|https://example.org/?q=a b"},
      {"flatpak user", user / "share/applications", user_chromium, BrowserType::Chromium,
       user_chromium + "|--profile-directory=Work|https://example.org/?q=a b"},
      {"flatpak without launcher", broken / "share/applications", "", BrowserType::Unknown, ""},
      {"snap", snapd, "/snap/bin/firefox", BrowserType::Firefox, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove(root.path() / "started");
    BrowserService service({.LaunchGracePeriod = std::chrono::milliseconds(5000),
                            .Registry = std::make_shared<DesktopEntryRegistry>(
                                std::vector<fs::path>{c.applications})});
    const auto found = service.FindBrowsers();
    if (c.command.empty()) {
      EXPECT_TRUE(found.empty());
      continue;
    }
    ASSERT_EQ(found.size(), 1u);
    const domain::Browser& browser = *found[0].second;
    EXPECT_EQ(browser.Command(), c.command);
    EXPECT_EQ(browser.Type(), c.type);
    if (c.started.empty()) continue;  // /snap/bin is not on this machine
    const domain::Profile work("Work", "Work", browser.Id());
    ASSERT_TRUE(service.Launch(browser, "https://example.org/?q=a b", &work));
    std::ifstream started(root.path() / "started");
    std::stringstream text;
    text << started.rdbuf();
    EXPECT_EQ(text.str(), c.started + "\n");
  }
}

}  // namespace
}  // namespace quillbend::infrastructure
