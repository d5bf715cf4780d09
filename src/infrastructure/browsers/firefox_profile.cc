#include "infrastructure/browsers/firefox_profile.h"

#include "domain/ascii.h"
#include "infrastructure/browsers/profile_file.h"
#include "sini/ini_file.h"

namespace quillbend::infrastructure {

std::string FirefoxProfile::ToString() const {
  return "FirefoxProfile { Name = " + Name.value_or("") + ", Path = " + Path.value_or("") + " }";
}

const sini::IniConfig& FirefoxProfile::IniOptions() {
  static const sini::IniConfig options = [] {
    sini::IniConfig o;
    o.NamePattern = "[a-zA-Z\\-_\\.0-9]+$";
    o.StripInlineComments = false;
    o.ContinuationMarker = "";
    return o;
  }();
  return options;
}

std::vector<FirefoxProfile> FirefoxProfile::Read(const std::string& path) {
  if (!ProfileFileExists(path)) return {};

  sini::IniFile file(path, IniOptions());
  std::vector<FirefoxProfile> profiles;
  for (const std::string& section : file.SectionNames()) {
    if (!domain::ascii::StartsWithIgnoringCase(section, "profile")) continue;
    FirefoxProfile profile{file.GetValue(section, "Name"), file.GetValue(section, "Path")};
    if (!profile.Name) continue;
    profiles.push_back(std::move(profile));
  }
  return profiles;
}

}  // namespace quillbend::infrastructure
