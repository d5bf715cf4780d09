// Where the browsers keep their profile files on Linux: the Chromium family and Opera in their
// folder under $XDG_CONFIG_HOME, Firefox (Nightly shares the release's file) where Firefox
// itself looks: ~/.mozilla/firefox when that folder is there or MOZ_LEGACY_HOME=1 asks for it,
// otherwise $XDG_CONFIG_HOME/mozilla/firefox.
//
// A browser installed as a Flatpak or a Snap keeps them in its package's own folders:
// - Flatpak (started through <installation>/exports/bin/<app id>): inside the sandbox HOME is
//   the user's, but $XDG_CONFIG_HOME and $XDG_DATA_HOME are ~/.var/app/<app id>/config and
//   /data, and a folder the application persists (Firefox: ~/.mozilla) is
//   ~/.var/app/<app id>/<folder>. So the rules above, with ~/.var/app/<app id> for the home.
// - Snap (started as /snap/bin/<snap>[.<app>]): Firefox runs with HOME=$SNAP_USER_COMMON, so
//   its profiles are in ~/snap/<snap>/common/.mozilla/firefox; the Chromium family keeps its
//   folder in ~/snap/<snap>/common (as with CHROME_CONFIG_HOME) or, in older packages, in
//   ~/snap/<snap>/current/.config, its HOME's config folder: the first that is there.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "application/env.h"
#include "infrastructure/browsers/browser_profiles.h"

namespace quillbend::infrastructure {

using domain::BrowserType;
namespace fs = std::filesystem;

namespace {

bool IsPackageName(std::string_view name) {
  if (name.empty() || name.front() == '.') return false;
  for (char c : name) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
    if (!allowed) return false;
  }
  return true;
}

// The application id of a Flatpak's exported launcher, <installation>/exports/bin/<app id>.
std::optional<std::string> FlatpakAppId(const fs::path& command) {
  const fs::path bin = command.parent_path();
  if (bin.filename() != "bin" || bin.parent_path().filename() != "exports") return std::nullopt;
  std::string id = command.filename().string();
  if (!IsPackageName(id)) return std::nullopt;
  return id;
}

// The snap of a command in /snap/bin: "<snap>" or "<snap>.<app>".
std::optional<std::string> SnapName(const fs::path& command) {
  if (command.parent_path() != "/snap/bin") return std::nullopt;
  const std::string name = command.filename().string();
  if (!IsPackageName(name)) return std::nullopt;
  return name.substr(0, name.find('.'));
}

bool IsFirefox(BrowserType type) {
  return type == BrowserType::Firefox || type == BrowserType::FirefoxNightly;
}

}  // namespace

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

std::string BrowserProfiles::Location(const domain::Browser& browser, const Folders& folders) {
  const BrowserType type = browser.Type();
  const fs::path command(browser.Command());
  if (std::optional<std::string> app_id = FlatpakAppId(command)) {
    const std::string app = folders.Home + "/.var/app/" + *app_id;
    return Location(type, Folders{app + "/data", app + "/config", app, folders.MozLegacyHome});
  }
  if (std::optional<std::string> snap = SnapName(command)) {
    const std::string base = folders.Home + "/snap/" + *snap;
    const std::string common = base + "/common";
    if (IsFirefox(type)) return Location(type, Folders{common, common, common, true});
    const std::string in_common = Location(type, Folders{common, common, common});
    const std::string in_current = Location(
        type,
        Folders{base + "/current/.local/share", base + "/current/.config", base + "/current"});
    std::error_code ec;
    if (!in_common.empty() && !fs::is_directory(in_common, ec) &&
        fs::is_directory(in_current, ec)) {
      return in_current;
    }
    return in_common;
  }
  return Location(type, folders);
}

}  // namespace quillbend::infrastructure
