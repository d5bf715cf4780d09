#include "infrastructure/browsers/browser_profiles.h"

#include "infrastructure/browsers/chrome_profile.h"
#include "infrastructure/browsers/firefox_profile.h"

namespace quillbend::infrastructure {

using domain::BrowserType;

namespace {

std::vector<domain::ProfilePtr> Read(BrowserType type, const std::string& location) {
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

}  // namespace

std::vector<domain::ProfilePtr> BrowserProfiles::Get(BrowserType type) {
  return Get(type, Folders::FromEnv());
}

std::vector<domain::ProfilePtr> BrowserProfiles::Get(BrowserType type, const Folders& folders) {
  return Read(type, Location(type, folders));
}

std::vector<domain::ProfilePtr> BrowserProfiles::Get(const domain::Browser& browser) {
  return Get(browser, Folders::FromEnv());
}

std::vector<domain::ProfilePtr> BrowserProfiles::Get(const domain::Browser& browser,
                                                     const Folders& folders) {
  return Read(browser.Type(), Location(browser, folders));
}

}  // namespace quillbend::infrastructure
