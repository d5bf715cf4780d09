// Profiles of Chromium-family browsers and Opera, read from the "Local State" JSON file in the
// browser's user-data folder. Stateless; every call reads the file afresh on the caller's
// thread.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "domain/browser.h"

namespace quillbend::infrastructure {

class ChromeProfile {
 public:
  // The parts of "Local State" that name the profiles. Absent members are std::nullopt; the
  // file's null values are kept as such so that the reader can reject them.
  struct ChromeProfileDetails {
    std::optional<std::string> Name;  // "Name"
    bool operator==(const ChromeProfileDetails&) const = default;
  };
  // Profile directory name -> details, in the order of the file.
  using InfoCacheMap = std::vector<std::pair<std::string, std::optional<ChromeProfileDetails>>>;
  struct ChromeProfileData {
    std::optional<InfoCacheMap> InfoCache;  // "info_cache"
    bool operator==(const ChromeProfileData&) const = default;
  };
  struct ChromeLocalState {
    std::optional<ChromeProfileData> Profile;  // "Profile"
    bool operator==(const ChromeLocalState&) const = default;
  };

  // The profiles listed in `user_data_folder`/"Local State", in file order, each with an empty
  // browser id and shown by its "name" (its directory name when that is absent or empty).
  // Never fails: a missing, unreadable or malformed file gives an empty list.
  static std::vector<domain::ProfilePtr> Read(const std::string& user_data_folder);

  // As Read, but only a missing file (or a folder in its place) and a file holding the JSON
  // null list nothing. A file that cannot be read, is not JSON, lacks the "profile" or
  // "info_cache" object or holds an entry that is not an object throws (std::exception).
  static std::vector<domain::ProfilePtr> ReadOrThrow(const std::string& user_data_folder);
};

}  // namespace quillbend::infrastructure
