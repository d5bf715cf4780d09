#include "host/package/pending_release.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "host/package/package_platform.h"

namespace quillbend::host::package {

namespace fs = std::filesystem;

fs::path UpdatesFolder(const fs::path& data_dir) { return data_dir / "Updates"; }

fs::path PendingRecordPath(const fs::path& data_dir) {
  return UpdatesFolder(data_dir) / "pending.json";
}

fs::path DownloadPath(const fs::path& data_dir, const ReleaseFile& file) {
  return UpdatesFolder(data_dir) / file.FileName;
}

void WritePendingRelease(const fs::path& data_dir, const ReleaseAsset& asset) {
  fs::create_directories(UpdatesFolder(data_dir));
  fs::path record = PendingRecordPath(data_dir);
  fs::path staged = record;
  staged += "." + UniqueSuffix();
  {
    std::ofstream out(staged, std::ios::binary | std::ios::trunc);
    out << AssetToJson(asset).dump();
    if (!out.flush()) throw std::runtime_error("cannot write " + staged.string());
  }
  try {
    CommitFile(staged, record);
  } catch (...) {
    std::error_code ignored;
    fs::remove(staged, ignored);
    throw;
  }
}

std::optional<ReleaseAsset> ReadPendingRelease(const fs::path& data_dir) {
  std::ifstream in(PendingRecordPath(data_dir), std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  nlohmann::json json = nlohmann::json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) throw std::runtime_error("pending update record is not valid JSON");
  return AssetFromJson(json);
}

void ClearPendingRelease(const fs::path& data_dir, const std::optional<ReleaseAsset>& asset) {
  std::error_code ignored;
  fs::remove(PendingRecordPath(data_dir), ignored);
  if (!asset) return;
  for (const auto& [part, file] : asset->Files) {
    if (IsPlainFileName(file.FileName)) fs::remove(DownloadPath(data_dir, file), ignored);
  }
}

}  // namespace quillbend::host::package
