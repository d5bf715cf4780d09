// The download that waits to be applied. A downloaded release lives in the data folder's
// "Updates" folder; once its size and SHA-256 have been checked, a record naming it is written
// (by atomic replace) beside it. Only a recorded download is ever applied.
#pragma once

#include <filesystem>
#include <optional>

#include "host/package/release_feed.h"

namespace quillbend::host::package {

std::filesystem::path UpdatesFolder(const std::filesystem::path& data_dir);
std::filesystem::path PendingRecordPath(const std::filesystem::path& data_dir);
// Where a release's `file` is downloaded to.
std::filesystem::path DownloadPath(const std::filesystem::path& data_dir, const ReleaseFile& file);

// Throws std::runtime_error or std::filesystem::filesystem_error when it cannot be written.
void WritePendingRelease(const std::filesystem::path& data_dir, const ReleaseAsset& asset);
// Nothing when there is no record; throws std::runtime_error when the record is malformed.
std::optional<ReleaseAsset> ReadPendingRelease(const std::filesystem::path& data_dir);
// Removes the record and the files it names; never throws.
void ClearPendingRelease(const std::filesystem::path& data_dir,
                         const std::optional<ReleaseAsset>& asset);

}  // namespace quillbend::host::package
