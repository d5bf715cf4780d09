// Where the browsers' profile files are read on Linux, and that the browser service reads the
// current user's ones.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fakes/temp_dir.h"
#include "infrastructure/browsers/browser_profiles.h"
#include "infrastructure/browsers/browser_service.h"

namespace quillbend::infrastructure {
namespace {

namespace fs = std::filesystem;
using domain::BrowserType;

TEST(LinuxProfileLocationsTest, FollowTheBrowserType) {
  const BrowserProfiles::Folders folders{"/u/.local/share", "/u/cfg", "/u"};
  struct Case {
    BrowserType type;
    std::string expected;
  };
  const Case cases[] = {
      {BrowserType::Brave, "/u/cfg/BraveSoftware/Brave-Browser"},
      {BrowserType::Chrome, "/u/cfg/google-chrome"},
      {BrowserType::Chromium, "/u/cfg/chromium"},
      {BrowserType::Edge, "/u/cfg/microsoft-edge"},
      {BrowserType::Vivaldi, "/u/cfg/vivaldi"},
      {BrowserType::Opera, "/u/cfg/opera"},
      // No "/u/.mozilla/firefox" folder: where a Firefox of today keeps its profiles.
      {BrowserType::Firefox, "/u/cfg/mozilla/firefox/profiles.ini"},
      {BrowserType::FirefoxNightly, "/u/cfg/mozilla/firefox/profiles.ini"},
      {BrowserType::Unknown, ""},
      {BrowserType::Custom, ""},
      {BrowserType::DuckDuckGo, ""},
      {BrowserType::Safari, ""},
      {static_cast<BrowserType>(42), ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BrowserProfiles::Location(c.type, folders), c.expected) << static_cast<int>(c.type);
  }
}

// Given a temporary home, we set HOME and the XDG variables as a test case says and restore
// them afterwards.
class UserFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "MOZ_LEGACY_HOME"}) {
      const char* value = std::getenv(name);
      saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) Set(name, value);
  }

  static void Set(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }

  fakes::TempDir dir_;
  const fs::path home_ = dir_.path();
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(UserFoldersTest, ComeFromHomeAndXdgConfigHome) {
  const std::string home = home_.string();
  struct Case {
    const char* label;
    std::optional<std::string> home_var;
    std::optional<std::string> config_var;
    std::string chrome;
    std::string firefox;
  };
  const Case cases[] = {
      {"XDG_CONFIG_HOME set", home, "/elsewhere/cfg", "/elsewhere/cfg/google-chrome",
       "/elsewhere/cfg/mozilla/firefox/profiles.ini"},
      {"XDG_CONFIG_HOME unset", home, std::nullopt, home + "/.config/google-chrome",
       home + "/.config/mozilla/firefox/profiles.ini"},
      {"XDG_CONFIG_HOME empty", home, "", home + "/.config/google-chrome",
       home + "/.config/mozilla/firefox/profiles.ini"},
      {"XDG_CONFIG_HOME relative", home, "cfg", home + "/.config/google-chrome",
       home + "/.config/mozilla/firefox/profiles.ini"},
      {"HOME with a trailing separator", home + "/", std::nullopt, home + "/.config/google-chrome",
       home + "/.config/mozilla/firefox/profiles.ini"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Set("HOME", c.home_var);
    Set("XDG_CONFIG_HOME", c.config_var);
    const auto folders = BrowserProfiles::Folders::FromEnv();
    EXPECT_EQ(BrowserProfiles::Location(BrowserType::Chrome, folders), c.chrome);
    EXPECT_EQ(BrowserProfiles::Location(BrowserType::Firefox, folders), c.firefox);
  }
}

// Firefox keeps its profiles in ~/.mozilla/firefox only when that folder is there already (a
// profile made by an older Firefox) or MOZ_LEGACY_HOME=1 asks for it.
TEST_F(UserFoldersTest, FirefoxProfilesAreInTheLegacyFolderOnlyWhereFirefoxUsesIt) {
  const std::string home = home_.string();
  const std::string legacy = home + "/.mozilla/firefox/profiles.ini";
  const std::string xdg = home + "/cfg/mozilla/firefox/profiles.ini";
  struct Case {
    const char* label;
    bool legacy_folder;
    std::optional<std::string> moz_legacy_home;
    std::string expected;
  };
  const Case cases[] = {
      {"new user", false, std::nullopt, xdg},
      {"legacy folder present", true, std::nullopt, legacy},
      {"MOZ_LEGACY_HOME=1", false, "1", legacy},
      {"MOZ_LEGACY_HOME=0", false, "0", xdg},
  };
  Set("HOME", home);
  Set("XDG_CONFIG_HOME", home + "/cfg");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(home_ / ".mozilla");
    // ~/.mozilla alone holds the native-messaging manifests; it is no sign of the old layout.
    fs::create_directories(home_ / ".mozilla/native-messaging-hosts");
    if (c.legacy_folder) fs::create_directories(home_ / ".mozilla/firefox");
    Set("MOZ_LEGACY_HOME", c.moz_legacy_home);
    const auto folders = BrowserProfiles::Folders::FromEnv();
    EXPECT_EQ(BrowserProfiles::Location(BrowserType::Firefox, folders), c.expected);
    EXPECT_EQ(BrowserProfiles::Location(BrowserType::FirefoxNightly, folders), c.expected);
  }
}

// The browser service reads the files the Linux browsers write, and nothing at the Windows
// locations placed under the same folders.
TEST_F(UserFoldersTest, BrowserServiceReadsTheUsersProfileFiles) {
  const fs::path config = home_ / "config", data = home_ / "data";
  Set("HOME", home_.string());
  Set("XDG_CONFIG_HOME", config.string());
  Set("XDG_DATA_HOME", data.string());
  const std::string chromium_state = R"({"profile":{"info_cache":{"Default":{"name":"Me"}}}})";
  fakes::WriteFile(
      config / "google-chrome/Local State",
      R"({"profile":{"info_cache":{"Default":{"name":"Person 1"},"Profile 1":{"name":"Work"}}}})");
  fakes::WriteFile(config / "BraveSoftware/Brave-Browser/Local State", chromium_state);
  fakes::WriteFile(config / "mozilla/firefox/profiles.ini",
                   "[General]\nStartWithLastProfile=1\n\n[Profile0]\nName=default-release\n"
                   "IsRelative=1\nPath=abc.default-release\n");
  for (const fs::path& windows_place :
       {data / "Chromium/User Data/Local State", data / "Microsoft/Edge/User Data/Local State"}) {
    fakes::WriteFile(windows_place, chromium_state);
  }
  BrowserService service;

  auto names = [&service](BrowserType type) {
    std::vector<std::string> out;
    for (const auto& p : service.GetProfiles(type))
      out.push_back(p->Name() + "=" + p->CosmeticName());
    return out;
  };
  using Names = std::vector<std::string>;
  EXPECT_EQ(names(BrowserType::Chrome), (Names{"Default=Person 1", "Profile 1=Work"}));
  EXPECT_EQ(names(BrowserType::Brave), (Names{"Default=Me"}));
  EXPECT_EQ(names(BrowserType::Firefox), (Names{"default-release=default-release"}));
  EXPECT_EQ(names(BrowserType::FirefoxNightly), (Names{"default-release=default-release"}));
  EXPECT_EQ(names(BrowserType::Chromium), Names{});
  EXPECT_EQ(names(BrowserType::Edge), Names{});

  // A Firefox that has never been started has no profiles.ini: no profiles, no error.
  fs::remove(config / "mozilla/firefox/profiles.ini");
  EXPECT_EQ(names(BrowserType::Firefox), Names{});
}

// Given the user's own browser files and those of one packaged browser, the service should read
// the packaged browser's profiles where its package keeps them, never the user's own.
TEST_F(UserFoldersTest, PackagedBrowsersProfilesAreReadInTheirPackagesFolders) {
  const fs::path config = home_ / "config";
  Set("HOME", home_.string());
  Set("XDG_CONFIG_HOME", config.string());
  auto local_state = [](const std::string& name) {
    return R"({"profile":{"info_cache":{"Default":{"name":")" + name + R"("}}}})";
  };
  auto profiles_ini = [](const std::string& name) {
    return "[Profile0]\nName=" + name + "\nIsRelative=1\nPath=x." + name + "\n";
  };
  const std::string user_flatpak = (home_ / ".local/share/flatpak/exports/bin").string();
  struct Case {
    const char* label;
    BrowserType type;
    std::string command;
    std::string location;  // below HOME: profiles.ini, or the folder of "Local State"
    bool firefox;
    std::string shown = "Packaged";
  };
  const Case cases[] = {
      {"flatpak firefox", BrowserType::Firefox, "/var/lib/flatpak/exports/bin/org.mozilla.firefox",
       ".var/app/org.mozilla.firefox/.mozilla/firefox/profiles.ini", true},
      {"flatpak firefox, XDG layout", BrowserType::Firefox,
       "/var/lib/flatpak/exports/bin/org.mozilla.firefox",
       ".var/app/org.mozilla.firefox/config/mozilla/firefox/profiles.ini", true},
      {"user flatpak chromium", BrowserType::Chromium, user_flatpak + "/org.chromium.Chromium",
       ".var/app/org.chromium.Chromium/config/chromium", false},
      {"snap firefox", BrowserType::Firefox, "/snap/bin/firefox",
       "snap/firefox/common/.mozilla/firefox/profiles.ini", true},
      {"snap chromium", BrowserType::Chromium, "/snap/bin/chromium",
       "snap/chromium/common/chromium", false},
      {"older snap chromium", BrowserType::Chromium, "/snap/bin/chromium",
       "snap/chromium/current/.config/chromium", false},
      {"plain chromium", BrowserType::Chromium, "/usr/bin/chromium", "config/chromium", false,
       "Mine"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    for (const char* folder : {".var", "snap", "config", ".mozilla"})
      fs::remove_all(home_ / folder);
    // The user's own files, which a packaged browser cannot see.
    fakes::WriteFile(config / "chromium/Local State", local_state("Mine"));
    fakes::WriteFile(home_ / ".mozilla/firefox/profiles.ini", profiles_ini("Mine"));
    if (c.shown == "Packaged") {
      if (c.firefox) {
        fakes::WriteFile(home_ / c.location, profiles_ini("Packaged"));
      } else {
        fakes::WriteFile(home_ / c.location / "Local State", local_state("Packaged"));
      }
    }
    const domain::Browser browser("Browser", c.type, c.command);
    EXPECT_EQ(BrowserProfiles::Location(browser, BrowserProfiles::Folders::FromEnv()),
              (home_ / c.location).string());
    std::vector<std::string> shown;
    for (const auto& p : BrowserService().GetProfilesOf(browser))
      shown.push_back(p->CosmeticName());
    EXPECT_EQ(shown, std::vector<std::string>{c.shown});
  }
}

}  // namespace
}  // namespace quillbend::infrastructure
