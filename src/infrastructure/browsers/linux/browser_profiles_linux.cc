// Where the browsers keep their profile files on Linux: the Chromium family and Opera in their
// folder under $XDG_CONFIG_HOME, Firefox (Nightly shares the release's file) where Firefox
// itself looks: ~/.mozilla/firefox when that folder is there or MOZ_LEGACY_HOME=1 asks for it,
// otherwise $XDG_CONFIG_HOME/mozilla/firefox.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "application/env.h"
#include "infrastructure/browsers/browser_profiles.h"

namespace quillbend::infrastructure {

using domain::BrowserType;

BrowserProfiles::Folders BrowserProfiles::Folders::FromEnv() {
  std::string home = application::Env::HomeDir();
  while (!home.empty() && home.back() == '/') home.pop_back();
  const char* legacy = std::getenv("MOZ_LEGACY_HOME");
  return Folders{application::Env::LocalAppData(), application::Env::RoamingAppData(),
                 std::move(home), legacy != nullptr && std::string(legacy) == "1"};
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
    case BrowserType::FirefoxNightly: {
      const std::string legacy = folders.Home + "/.mozilla/firefox";
      std::error_code ec;
      if (folders.MozLegacyHome || std::filesystem::is_directory(legacy, ec)) {
        return legacy + "/profiles.ini";
      }
      return config + "/mozilla/firefox/profiles.ini";
    }
    default:
      return "";
  }
}

}  // namespace quillbend::infrastructure
