// Where the browsers keep their profile files on Linux: the Chromium family and Opera in their
// folder under $XDG_CONFIG_HOME, Firefox under ~/.mozilla (Nightly shares the release's file).
#include <string>

#include "application/env.h"
#include "infrastructure/browsers/browser_profiles.h"

namespace quillbend::infrastructure {

using domain::BrowserType;

BrowserProfiles::Folders BrowserProfiles::Folders::FromEnv() {
  std::string home = application::Env::HomeDir();
  while (!home.empty() && home.back() == '/') home.pop_back();
  return Folders{application::Env::LocalAppData(), application::Env::RoamingAppData(),
                 std::move(home)};
}

std::string BrowserProfiles::Location(BrowserType type, const Folders& folders) {
  const std::string& config = folders.RoamingAppData;  // $XDG_CONFIG_HOME
  switch (type) {
    case BrowserType::Brave:
      return config + "/BraveSoftware/Brave-Browser";
    case BrowserType::Chrome:
      return config + "/google-chrome";
    case BrowserType::Chromium:
      return config + "/chromium";
    case BrowserType::Edge:
      return config + "/microsoft-edge";
    case BrowserType::Vivaldi:
      return config + "/vivaldi";
    case BrowserType::Opera:
      return config + "/opera";
    case BrowserType::Firefox:
    case BrowserType::FirefoxNightly:
      return folders.Home + "/.mozilla/firefox/profiles.ini";
    default:
      return "";
  }
}

}  // namespace quillbend::infrastructure
