/*
 * Reports the feed's newest full release when it is newer than the running version, or when no
 * running version is known.
 */
#include "host/update/app_update_manager.h"

namespace quillbend::host::update {

std::pair<std::string, bool> AppUpdateManager::IsUpdateAvailableAsync() const {
  std::optional<package::ReleaseAsset> newest = package::NewestFullRelease(GetReleaseFeed());
  std::optional<package::SemanticVersion> current = GetCurrentVersion();
  if (newest && (!current || newest->Version > *current)) {
    return {newest->Version.ToString(), true};
  }
  return {"", false};
}

}  // namespace quillbend::host::update
