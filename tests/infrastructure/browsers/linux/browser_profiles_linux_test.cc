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

}  // namespace
}  // namespace quillbend::infrastructure
