#include "infrastructure/browsers/browser_profiles.h"

#include "application/env.h"
#include "infrastructure/browsers/chrome_profile.h"
#include "infrastructure/browsers/firefox_profile.h"

namespace quillbend::infrastructure {

using domain::BrowserType;

BrowserProfiles::Folders BrowserProfiles::Folders::FromEnv() {
  return Folders{application::Env::LocalAppData(), application::Env::RoamingAppData()};
}

std::string BrowserProfiles::Location(BrowserType type, const Folders& folders) {
  // The relative texts are appended as they stand, separators included.
  switch (type) {
    case BrowserType::Brave:
      return folders.LocalAppData + "/BraveSoftware/Brave-Browser/User Data";
    case BrowserType::Chrome:
      return folders.LocalAppData + "/Google/Chrome/User Data";
    case BrowserType::Chromium:
      return folders.LocalAppData + "/Chromium/User Data";
    case BrowserType::Edge:
      return folders.LocalAppData + "/Microsoft/Edge/User Data";
    case BrowserType::Vivaldi:
      return folders.LocalAppData + "/Vivaldi/User Data";
    case BrowserType::Opera:
      return folders.RoamingAppData + "/Opera Software/Opera Stable";
    case BrowserType::Firefox:
    case BrowserType::FirefoxNightly:
      return folders.RoamingAppData + "\\Mozilla\\Firefox\\profiles.ini";
    default:
      return "";
  }
}

std::vector<domain::ProfilePtr> BrowserProfiles::Get(BrowserType type) {
  return Get(type, Folders::FromEnv());
}

std::vector<domain::ProfilePtr> BrowserProfiles::Get(BrowserType type, const Folders& folders) {
  const std::string location = Location(type, folders);
  if (location.empty()) return {};
  if (type == BrowserType::Firefox || type == BrowserType::FirefoxNightly) {
    std::vector<domain::ProfilePtr> profiles;
    for (const FirefoxProfile& p : FirefoxProfile::Read(location)) {
      // The profile's name is also how it is shown; its folder is not needed.
      profiles.push_back(std::make_shared<domain::Profile>(*p.Name, *p.Name, ""));
    }
    return profiles;
  }
  return ChromeProfile::ReadOrThrow(location);
}

}  // namespace quillbend::infrastructure
