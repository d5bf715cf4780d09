#include "host/package/startup_hook.h"

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "domain/utf8_path.h"
#include "host/package/file_digest.h"
#include "host/package/install_layout.h"
#include "host/package/package_platform.h"
#include "host/package/pending_release.h"
#include "host/package/semantic_version.h"

namespace quillbend::host::package {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kInstallSwitch = "--install";
constexpr std::string_view kApplyJournalName = "quillbend.apply";

bool IsNewerThanRunning(const ReleaseAsset& asset, const std::string& current_version) {
  try {
    return asset.Version > SemanticVersion::Parse(current_version);
  } catch (const std::invalid_argument&) {
    return false;
  }
}

}  // namespace

namespace {

// The moves that put a staged release in place, in their order, as a JSON list of
// [staged name, target name] pairs of files in the program's folder.
nlohmann::json JournalJson(const std::vector<std::pair<fs::path, fs::path>>& moves) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& [staged, target] : moves) {
    list.push_back({staged.filename().string(), target.filename().string()});
  }
  return list;
}

void WriteJournal(const fs::path& journal, const nlohmann::json& moves) {
  fs::path staged = journal;
  staged += ".new-" + UniqueSuffix();
  {
    std::ofstream out(staged, std::ios::binary | std::ios::trunc);
    out << moves.dump();
    if (!out.flush()) throw std::runtime_error("cannot write " + staged.string());
  }
  CommitFile(staged, journal);
}

// Moves what the journal lists and is still staged over its target, then removes the journal.
// False when a move failed: the journal stays for the next start. Sets *moved when a file was
// moved.
bool FinishJournal(const fs::path& journal, bool* moved) {
  std::ifstream in(journal, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  in.close();
  nlohmann::json moves = nlohmann::json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
  std::error_code error;
  if (moves.is_array()) {
    for (const nlohmann::json& move : moves) {
      if (!move.is_array() || move.size() != 2 || !move[0].is_string() || !move[1].is_string())
        continue;
      std::string staged = move[0].get<std::string>();
      std::string target = move[1].get<std::string>();
      // Only files of the program's own folder.
      if (!IsPlainFileName(staged) || !IsPlainFileName(target)) continue;
      fs::path folder = journal.parent_path();
      if (!fs::exists(folder / staged, error)) continue;
      try {
        CommitFile(folder / staged, folder / target);
        *moved = true;
      } catch (const fs::filesystem_error&) {
        return false;
      }
    }
  }
  fs::remove(journal, error);
  return true;
}

// Copies each file of `release` next to its target and checks the copy, which is what will run.
// Returns the (staged, target) moves, the program last so that a new program never runs beside
// an old window program. On failure removes what it staged and throws.
std::vector<std::pair<fs::path, fs::path>> Stage(const StartupHookOptions& options,
                                                 const ReleaseAsset& release, bool* mismatch) {
  InstallLocator locator(options.Executable);
  auto targets = locator.PartTargets();
  std::vector<std::pair<fs::path, fs::path>> moves;
  std::error_code error;
  try {
    for (const auto& [part, file] : release.Files) {
      fs::path target = targets.at(part);
      fs::path staged = target;
      staged += ".new-" + UniqueSuffix();
      auto move = std::make_pair(staged, target);
      if (part == kProgramPart) {
        moves.push_back(move);
      } else {
        moves.insert(moves.begin(), move);
      }
      fs::copy_file(DownloadPath(options.DataDir, file), staged,
                    fs::copy_options::overwrite_existing);
      if (!FileMatches(staged, file.Size, file.Sha256)) {
        *mismatch = true;
        throw std::runtime_error(file.FileName + " does not match its record");
      }
      fs::permissions(staged, fs::status(options.Executable).permissions(),
                      fs::perm_options::replace);
    }
  } catch (...) {
    for (const auto& [staged, target] : moves) fs::remove(staged, error);
    throw;
  }
  return moves;
}

}  // namespace

fs::path ApplyJournalPath(const fs::path& executable) {
  return executable.parent_path() / kApplyJournalName;
}

ApplyResult ApplyPendingRelease(const StartupHookOptions& options) {
  InstallLocator locator(options.Executable);
  if (!locator.IsInstalled()) return ApplyResult::Nothing;
  std::error_code error;
  // A start that ended half-way through putting a release in place is completed first.
  fs::path journal = ApplyJournalPath(options.Executable);
  if (fs::exists(journal, error)) {
    bool moved = false;
    if (!FinishJournal(journal, &moved)) return ApplyResult::Failed;
    if (moved) return ApplyResult::Applied;
  }
  if (!fs::exists(PendingRecordPath(options.DataDir), error)) return ApplyResult::Nothing;

  std::optional<ReleaseAsset> pending;
  try {
    pending = ReadPendingRelease(options.DataDir);
  } catch (const std::exception&) {
    ClearPendingRelease(options.DataDir, std::nullopt);
    return ApplyResult::Rejected;
  }
  if (!pending) return ApplyResult::Nothing;
  if (pending->Type != AssetType::Full || !IsNewerThanRunning(*pending, options.CurrentVersion)) {
    ClearPendingRelease(options.DataDir, pending);
    return ApplyResult::Nothing;
  }
  // A copy with a window program takes only releases that replace both programs.
  if (locator.HasWindowProgram() && !pending->Files.contains(kWindowPart)) {
    ClearPendingRelease(options.DataDir, pending);
    return ApplyResult::Rejected;
  }

  ApplyResult result = ApplyResult::Applied;
  std::vector<std::pair<fs::path, fs::path>> moves;
  bool mismatch = false;
  try {
    moves = Stage(options, *pending, &mismatch);
  } catch (const std::exception&) {
    bool downloaded = true;
    for (const auto& [part, file] : pending->Files) {
      downloaded = downloaded && fs::exists(DownloadPath(options.DataDir, file), error);
    }
    result = mismatch || !downloaded ? ApplyResult::Rejected : ApplyResult::Failed;
  }
  ClearPendingRelease(options.DataDir, pending);
  if (result != ApplyResult::Applied) return result;

  try {
    WriteJournal(journal, JournalJson(moves));
  } catch (const std::exception&) {
    for (const auto& [staged, target] : moves) fs::remove(staged, error);
    return ApplyResult::Failed;
  }
  bool moved = false;
  // When a move fails, the journal stays and the next start finishes the job.
  if (!FinishJournal(journal, &moved)) return ApplyResult::Failed;
  return ApplyResult::Applied;
}

std::optional<int> RunStartupHook(const std::vector<std::string>& args,
                                  const StartupHookOptions& options) {
  if (args.size() >= 2 && args[1] == kInstallSwitch) {
    if (args.size() != 3) {
      std::fprintf(stderr, "usage: %s --install <folder>\n", args[0].c_str());
      return 2;
    }
    try {
      InstallCopy(options.Executable, domain::Utf8Path(args[2]));
      return 0;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "Install failed: %s\n", e.what());
      return 1;
    }
  }
  if (ApplyPendingRelease(options) == ApplyResult::Applied) {
    RestartProcess(options.Executable, args);
  }
  return std::nullopt;
}

}  // namespace quillbend::host::package
