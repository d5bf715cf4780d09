// Lists the profiles of an installed browser type from the browser's own files: "Local State"
// for the Chromium family and Opera, "profiles.ini" for the Firefox family, nothing for the
// other types. Profiles come with an empty browser id (Id "-" + name); the caller rebuilds them
// with the browser's id. Works on the caller's thread and keeps nothing between calls.
//
// Where each browser keeps its files depends on the operating system; the table is in
// windows/browser_profiles_windows.cc and linux/browser_profiles_linux.cc.
#pragma once

#include <string>
#include <vector>

#include "domain/browser.h"

namespace quillbend::infrastructure {

class BrowserProfiles {
 public:
  // The user's folders the browsers keep their files in, without a trailing separator. On
  // Windows the local and roaming application-data folders (Home is not used); on Linux
  // $XDG_DATA_HOME, $XDG_CONFIG_HOME and $HOME.
  struct Folders {
    std::string LocalAppData;
    std::string RoamingAppData;
    std::string Home;
    // Linux: MOZ_LEGACY_HOME=1, Firefox's switch back to ~/.mozilla.
    bool MozLegacyHome = false;
    // The current user's folders.
    static Folders FromEnv();
  };

  // The profiles of `type` under the user's folders. A file that is not there lists nothing:
  // the browser has never been started. A file that is there but cannot be read or
  // interpreted throws (std::exception), so that a caller can tell "no profiles" from "could
  // not tell": an invalid "profiles.ini" throws sini::IniFormatError, an unreadable file
  // std::filesystem::filesystem_error.
  static std::vector<domain::ProfilePtr> Get(domain::BrowserType type);
  static std::vector<domain::ProfilePtr> Get(domain::BrowserType type, const Folders& folders);
  // The profiles of `browser`, read where its package keeps them (Location of the browser).
  static std::vector<domain::ProfilePtr> Get(const domain::Browser& browser);
  static std::vector<domain::ProfilePtr> Get(const domain::Browser& browser,
                                             const Folders& folders);

  // Where `type` keeps its profiles: the user-data folder holding "Local State", or the path of
  // "profiles.ini"; empty for a type without profile files.
  static std::string Location(domain::BrowserType type, const Folders& folders);
  // Where `browser` keeps its profiles: as its type says, inside the folders of the package its
  // Command starts when that package keeps its files apart (on Linux a Flatpak's exported
  // launcher or a Snap's command in /snap/bin).
  static std::string Location(const domain::Browser& browser, const Folders& folders);
};

}  // namespace quillbend::infrastructure
