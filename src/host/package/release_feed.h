// The release feed: the JSON document that lists a runtime's release assets, and the record of
// one asset. A release holds the program's files: the program that receives links ("program")
// and, where the build has one, the window program beside it ("window"). A file name is used as
// a path below the data folder and in a URL, so only plain names are accepted.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/package/semantic_version.h"

namespace quillbend::host::package {

enum class AssetType { Full, Delta };

// The parts a release may carry, keys of ReleaseAsset::Files.
inline constexpr std::string_view kProgramPart = "program";
inline constexpr std::string_view kWindowPart = "window";

// One file of a release.
struct ReleaseFile {
  std::string FileName;
  uint64_t Size = 0;
  // 64 lowercase hexadecimal digits.
  std::string Sha256;

  bool operator==(const ReleaseFile&) const = default;
};

struct ReleaseAsset {
  AssetType Type = AssetType::Full;
  SemanticVersion Version;
  // By part; always holds kProgramPart, and at most the two known parts.
  std::map<std::string, ReleaseFile, std::less<>> Files;

  const ReleaseFile& Program() const { return Files.at(std::string(kProgramPart)); }
  bool operator==(const ReleaseAsset&) const = default;
};

// The name of the feed document inside the release folder.
inline constexpr std::string_view kFeedFileName = "feed.json";

// Parses {"assets": [{"type", "version", "files": {"program": {"fileName", "size", "sha256"},
// "window": {...}}}, ...]}. Assets of an unknown type are skipped; anything else malformed
// (an unknown part, no "program", two parts sharing one file name) throws std::runtime_error.
std::vector<ReleaseAsset> ParseReleaseFeed(std::string_view json_text);

// The full release with the highest version (the first of equals), or nothing.
std::optional<ReleaseAsset> NewestFullRelease(const std::vector<ReleaseAsset>& assets);

// One asset in the feed's form; AssetFromJson throws std::runtime_error when malformed.
nlohmann::json AssetToJson(const ReleaseAsset& asset);
ReleaseAsset AssetFromJson(const nlohmann::json& json);

// 1 to 128 characters of [A-Za-z0-9._-], not starting with '.' or '-'.
bool IsPlainFileName(std::string_view name);

}  // namespace quillbend::host::package
