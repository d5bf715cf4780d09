// The program's update manager: the package's manager over the web release source of this
// build, plus the two questions the update watch asks.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "host/update/update_manager.h"

namespace quillbend::host::update {

class AppUpdateManager : public UpdateManager {
 public:
  explicit AppUpdateManager(UpdateOptions options) : UpdateManager(std::move(options)) {}

  // The build's release server and runtime identifier, the program's own file, the process's
  // data folder and version.
  static UpdateOptions DefaultOptions();

  // (the newest full release's version text, true) when it is newer than the running version,
  // otherwise ("", false). Throws on feed, network and version errors.
  std::pair<std::string, bool> IsUpdateAvailableAsync() const;

  // The running version; missing parts count as 0 and pre-release labels are kept. Throws
  // std::invalid_argument when the version text is not a version.
  std::optional<package::SemanticVersion> GetCurrentVersion() const { return CurrentVersion(); }
};

}  // namespace quillbend::host::update
