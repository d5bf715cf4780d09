// Profiles of Firefox-family browsers, read from their "profiles.ini". Stateless; every call
// reads the file afresh on the caller's thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sini/ini_config.h"

namespace quillbend::infrastructure {

struct FirefoxProfile {
  std::optional<std::string> Name;
  std::optional<std::string> Path;

  bool operator==(const FirefoxProfile&) const = default;
  // "FirefoxProfile { Name = default, Path = Profiles/x.default }"; absent members are empty.
  std::string ToString() const;

  // The reader's defaults, with hyphens allowed in names and with neither inline comments nor
  // continued values: Firefox writes one plain value per line, and a profile name may hold
  // '#', ';' or end with '\'.
  static const sini::IniConfig& IniOptions();

  // The "Profile*" sections of `path` (the prefix compared ignoring case) in file order, those
  // without a "Name" left out. A missing file (or a folder in its place) lists nothing:
  // Firefox writes it on its first start. Throws sini::IniFormatError for an invalid line and
  // std::filesystem::filesystem_error when the file cannot be examined or read.
  static std::vector<FirefoxProfile> Read(const std::string& path);
};

}  // namespace quillbend::infrastructure
