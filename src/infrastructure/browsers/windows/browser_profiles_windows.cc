// Where the browsers keep their profile files on Windows.
#include "application/env.h"
#include "infrastructure/browsers/browser_profiles.h"

namespace quillbend::infrastructure {

using domain::BrowserType;

BrowserProfiles::Folders BrowserProfiles::Folders::FromEnv() {
  return Folders{application::Env::LocalAppData(), application::Env::RoamingAppData(), ""};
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

std::string BrowserProfiles::Location(const domain::Browser& browser, const Folders& folders) {
  return Location(browser.Type(), folders);
}

}  // namespace quillbend::infrastructure
