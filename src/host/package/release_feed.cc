#include "host/package/release_feed.h"

#include <stdexcept>

namespace quillbend::host::package {
namespace {

bool IsSha256Hex(std::string_view s) {
  if (s.size() != 64) return false;
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::string LowerAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

const nlohmann::json& Field(const nlohmann::json& json, const char* name) {
  auto it = json.find(name);
  if (it == json.end())
    throw std::runtime_error(std::string("release asset without \"") + name + "\"");
  return *it;
}

std::string TextField(const nlohmann::json& json, const char* name) {
  const nlohmann::json& value = Field(json, name);
  if (!value.is_string()) {
    throw std::runtime_error(std::string("release asset field \"") + name + "\" is not a text");
  }
  return value.get<std::string>();
}

}  // namespace

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name.size() > 128 || name.front() == '.' || name.front() == '-') return false;
  for (char c : name) {
    bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
              c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

nlohmann::json AssetToJson(const ReleaseAsset& asset) {
  nlohmann::json files = nlohmann::json::object();
  for (const auto& [part, file] : asset.Files) {
    files[part] = {{"fileName", file.FileName}, {"size", file.Size}, {"sha256", file.Sha256}};
  }
  return {{"type", asset.Type == AssetType::Full ? "full" : "delta"},
          {"version", asset.Version.ToString()},
          {"files", files}};
}

namespace {

ReleaseFile FileFromJson(const std::string& part, const nlohmann::json& json) {
  if (!json.is_object()) throw std::runtime_error("release file \"" + part + "\" is not an object");
  ReleaseFile file;
  file.FileName = TextField(json, "fileName");
  if (!IsPlainFileName(file.FileName)) {
    throw std::runtime_error("release asset file name \"" + file.FileName + "\" is not plain");
  }
  const nlohmann::json& size = Field(json, "size");
  if (!size.is_number_unsigned()) {
    throw std::runtime_error("release asset size is not a whole number");
  }
  file.Size = size.get<uint64_t>();
  file.Sha256 = LowerAscii(TextField(json, "sha256"));
  if (!IsSha256Hex(file.Sha256)) {
    throw std::runtime_error("release asset sha256 is not 64 hexadecimal digits");
  }
  return file;
}

}  // namespace

ReleaseAsset AssetFromJson(const nlohmann::json& json) {
  if (!json.is_object()) throw std::runtime_error("release asset is not an object");
  ReleaseAsset asset;
  std::string type = LowerAscii(TextField(json, "type"));
  if (type == "full") {
    asset.Type = AssetType::Full;
  } else if (type == "delta") {
    asset.Type = AssetType::Delta;
  } else {
    throw std::runtime_error("release asset of unknown type \"" + type + "\"");
  }
  try {
    asset.Version = SemanticVersion::Parse(TextField(json, "version"));
  } catch (const std::invalid_argument& e) {
    throw std::runtime_error(std::string("release asset version ") + e.what());
  }
  const nlohmann::json& files = Field(json, "files");
  if (!files.is_object()) throw std::runtime_error("release asset \"files\" is not an object");
  for (const auto& [part, file] : files.items()) {
    if (part != kProgramPart && part != kWindowPart) {
      throw std::runtime_error("release asset of unknown part \"" + part + "\"");
    }
    ReleaseFile read = FileFromJson(part, file);
    for (const auto& [other, known] : asset.Files) {
      // Both are downloaded into one folder.
      if (known.FileName == read.FileName) {
        throw std::runtime_error("release parts \"" + other + "\" and \"" + part +
                                 "\" share the file \"" + read.FileName + "\"");
      }
    }
    asset.Files.emplace(part, std::move(read));
  }
  if (!asset.Files.contains(kProgramPart)) {
    throw std::runtime_error("release asset without \"program\"");
  }
  return asset;
}

std::vector<ReleaseAsset> ParseReleaseFeed(std::string_view json_text) {
  nlohmann::json feed = nlohmann::json::parse(json_text, nullptr, /*allow_exceptions=*/false);
  if (feed.is_discarded()) throw std::runtime_error("release feed is not valid JSON");
  if (!feed.is_object() || !feed.contains("assets") || !feed["assets"].is_array()) {
    throw std::runtime_error("release feed has no \"assets\" list");
  }
  std::vector<ReleaseAsset> assets;
  for (const nlohmann::json& entry : feed["assets"]) {
    if (entry.is_object() && entry.contains("type") && entry["type"].is_string()) {
      std::string type = LowerAscii(entry["type"].get<std::string>());
      if (type != "full" && type != "delta") continue;
    }
    assets.push_back(AssetFromJson(entry));
  }
  return assets;
}

std::optional<ReleaseAsset> NewestFullRelease(const std::vector<ReleaseAsset>& assets) {
  std::optional<ReleaseAsset> newest;
  for (const ReleaseAsset& asset : assets) {
    if (asset.Type == AssetType::Full && (!newest || asset.Version > newest->Version)) {
      newest = asset;
    }
  }
  return newest;
}

}  // namespace quillbend::host::package
