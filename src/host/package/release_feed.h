// The release feed: the JSON document that lists a runtime's release assets, and the record of
// one asset. An asset's file name is used as a path below the data folder and in a URL, so
// only plain names are accepted.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/package/semantic_version.h"

namespace quillbend::host::package {

enum class AssetType { Full, Delta };

struct ReleaseAsset {
  AssetType Type = AssetType::Full;
  SemanticVersion Version;
  std::string FileName;
  uint64_t Size = 0;
  // 64 lowercase hexadecimal digits.
  std::string Sha256;

  bool operator==(const ReleaseAsset&) const = default;
};

// The name of the feed document inside the release folder.
inline constexpr std::string_view kFeedFileName = "feed.json";

// Parses {"assets": [{"type", "version", "fileName", "size", "sha256"}, ...]}. Assets of an
// unknown type are skipped; anything else malformed throws std::runtime_error.
std::vector<ReleaseAsset> ParseReleaseFeed(std::string_view json_text);

// The full release with the highest version (the first of equals), or nothing.
std::optional<ReleaseAsset> NewestFullRelease(const std::vector<ReleaseAsset>& assets);

// One asset in the feed's form; AssetFromJson throws std::runtime_error when malformed.
nlohmann::json AssetToJson(const ReleaseAsset& asset);
ReleaseAsset AssetFromJson(const nlohmann::json& json);

// 1 to 128 characters of [A-Za-z0-9._-], not starting with '.' or '-'.
bool IsPlainFileName(std::string_view name);

}  // namespace quillbend::host::package
