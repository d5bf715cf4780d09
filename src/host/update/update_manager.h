// The update package's update manager over a web release source: reads the release feed,
// checks for a newer full release, downloads it into the data folder and checks it, and tells
// whether this copy is installed or portable. Calls block; safe to use from one thread at a
// time.
#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "host/package/install_layout.h"
#include "host/package/release_feed.h"
#include "host/package/semantic_version.h"

namespace quillbend::host::update {

struct UpdateOptions {
  std::string BaseUrl;    // the release server, for example "https://host/quillbend"
  std::string RuntimeId;  // for example "linux-x64"
  std::string CaFile;     // trusted authorities instead of the system's; empty for the system's
  std::filesystem::path DataDir;
  std::filesystem::path Executable;
  std::string CurrentVersion;  // the running program's version text
};

struct UpdateInfo {
  package::ReleaseAsset TargetFullRelease;
};

class UpdateManager {
 public:
  explicit UpdateManager(UpdateOptions options);
  virtual ~UpdateManager() = default;
  UpdateManager(const UpdateManager&) = delete;
  UpdateManager& operator=(const UpdateManager&) = delete;

  // The release folder: base address + "/releases/" + runtime identifier.
  std::string ReleaseFolderUrl() const;
  std::string FeedUrl() const;

  bool IsInstalled() const { return locator_.IsInstalled(); }
  bool IsPortable() const { return locator_.IsPortable(); }

  // The running version by the semantic-version rules. Throws std::invalid_argument.
  package::SemanticVersion CurrentVersion() const;
  // Throws std::runtime_error on network, HTTP or format errors.
  std::vector<package::ReleaseAsset> GetReleaseFeed() const;

  // The newest full release when it is newer than the running version, else nothing.
  std::optional<UpdateInfo> CheckForUpdatesAsync() const;

  // Downloads each file of the target full release into the data folder unless a matching
  // copy is already there, checks its size and SHA-256, and records the release for the
  // start-up hook once all match. A file that does not match is deleted and the download
  // fails with std::runtime_error, as does a release without a window program for a copy that
  // has one.
  void DownloadUpdatesAsync(const UpdateInfo& info, std::stop_token stop) const;

 protected:
  const UpdateOptions& Options() const { return options_; }

 private:
  UpdateOptions options_;
  package::InstallLocator locator_;
};

}  // namespace quillbend::host::update
