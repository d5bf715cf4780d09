/*
 * Implements the manager's feed and download steps. Addresses are built from the trimmed base
 * address. The feed is fetched over HTTPS, capped at 4 MiB, and parsed. Each download lands beside
 * its target under a unique partial name and is committed only once its size and SHA-256 match the
 * feed.
 */
#include "host/update/update_manager.h"

#include <stdexcept>
#include <system_error>

#include "host/package/file_digest.h"
#include "host/package/package_platform.h"
#include "host/package/pending_release.h"
#include "host/update/https_client.h"

namespace quillbend::host::update {

namespace fs = std::filesystem;
using package::ReleaseAsset;

namespace {
constexpr uint64_t kMaxFeedSize = 4 << 20;
}  // namespace

UpdateManager::UpdateManager(UpdateOptions options)
    : options_(std::move(options)), locator_(options_.Executable) {
  while (!options_.BaseUrl.empty() && options_.BaseUrl.back() == '/') options_.BaseUrl.pop_back();
}

std::string UpdateManager::ReleaseFolderUrl() const {
  return options_.BaseUrl + "/releases/" + options_.RuntimeId;
}

std::string UpdateManager::FeedUrl() const {
  return ReleaseFolderUrl() + "/" + std::string(package::kFeedFileName);
}

package::SemanticVersion UpdateManager::CurrentVersion() const {
  return package::SemanticVersion::Parse(options_.CurrentVersion);
}

std::vector<ReleaseAsset> UpdateManager::GetReleaseFeed() const {
  return package::ParseReleaseFeed(
      HttpsGetText(FeedUrl(), HttpsOptions{options_.CaFile}, kMaxFeedSize));
}

std::optional<UpdateInfo> UpdateManager::CheckForUpdatesAsync() const {
  package::SemanticVersion current = CurrentVersion();
  std::optional<ReleaseAsset> newest = package::NewestFullRelease(GetReleaseFeed());
  // An equal version gives nothing, since only a strictly greater one counts; the running version
  // was parsed before any network access, so a bad version text throws first.
  if (!newest || !(newest->Version > current)) return std::nullopt;
  return UpdateInfo{*newest};
}

void UpdateManager::DownloadUpdatesAsync(const UpdateInfo& info, std::stop_token stop) const {
  const ReleaseAsset& asset = info.TargetFullRelease;
  if (locator_.HasWindowProgram() && !asset.Files.contains(package::kWindowPart)) {
    throw std::runtime_error("Release " + asset.Version.ToString() +
                             " has no window program to replace this copy's");
  }
  for (const auto& [part, file] : asset.Files) {
    fs::path target = package::DownloadPath(options_.DataDir, file);
    // Files already downloaded and matching are kept, so a repeated attempt fetches only what is
    // missing or wrong.
    if (package::FileMatches(target, file.Size, file.Sha256)) continue;
    fs::create_directories(target.parent_path());
    fs::path partial = target;
    partial += ".partial-" + package::UniqueSuffix();
    try {
      // The feed's size is the download limit, so a longer answer fails before it is fully
      // written.
      HttpsDownload(ReleaseFolderUrl() + "/" + file.FileName, partial,
                    HttpsOptions{options_.CaFile}, file.Size, stop);
      if (!package::FileMatches(partial, file.Size, file.Sha256)) {
        throw std::runtime_error("Downloaded " + file.FileName +
                                 " does not match the size and SHA-256 of the release feed");
      }
      package::CommitFile(partial, target);
    } catch (...) {
      // Any failure removes the partial file and rethrows; the pending release is recorded only
      // after the loop, so it is not written either.
      std::error_code ignored;
      fs::remove(partial, ignored);
      throw;
    }
  }
  package::WritePendingRelease(options_.DataDir, asset);
}

}  // namespace quillbend::host::update
