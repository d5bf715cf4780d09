#include "host/package/startup_hook.h"

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "domain/utf8_path.h"
#include "host/package/file_digest.h"
#include "host/package/install_layout.h"
#include "host/package/package_platform.h"
#include "host/package/pending_release.h"
#include "host/package/semantic_version.h"
#include "host/package/staged_files.h"

namespace quillbend::host::package {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kInstallSwitch = "--install";
constexpr std::string_view kUninstallSwitch = "--uninstall";

bool IsNewerThanRunning(const ReleaseAsset& asset, const std::string& current_version) {
  try {
    return asset.Version > SemanticVersion::Parse(current_version);
  } catch (const std::invalid_argument&) {
    return false;
  }
}

// What tells a program file that another start has replaced from the one this process runs.
struct ProgramStamp {
  fs::file_time_type Written;
  std::uintmax_t Size;
  bool operator==(const ProgramStamp&) const = default;
};

ProgramStamp StampOf(const fs::path& program) {
  std::error_code error;
  return {fs::last_write_time(program, error), fs::file_size(program, error)};
}

// With the folder's lock held: puts the waiting release in place. `running` is the stamp the
// program file had before the lock was taken.
ApplyResult ApplyLocked(const StartupHookOptions& options, const InstallLocator& locator,
                        const ProgramStamp& running) {
  std::error_code error;
  // A start that ended half-way through putting a release in place is completed first.
  bool moved = false;
  if (!FinishInterruptedWork(locator, &moved)) return ApplyResult::Failed;
  if (moved) return ApplyResult::Applied;
  // Another start or an install replaced the programs while this one waited: they are not the
  // version this process would judge the waiting release by. It restarts into them, and they
  // judge it by theirs.
  if (StampOf(options.Executable) != running) return ApplyResult::Applied;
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

  // Each file is copied next to its target and checked again: the copy is what will run. The
  // window program moves first, so that a new program never runs beside an old window program.
  StagedFiles staged(ApplyJournalPath(options.Executable));
  ApplyResult result = ApplyResult::Applied;
  bool mismatch = false;
  try {
    auto targets = locator.PartTargets();
    for (std::string_view part : {kWindowPart, kProgramPart}) {
      auto file = pending->Files.find(part);
      if (file == pending->Files.end()) continue;
      fs::path copy =
          staged.Copy(DownloadPath(options.DataDir, file->second), targets.find(part)->second);
      if (!FileMatches(copy, file->second.Size, file->second.Sha256)) {
        mismatch = true;
        throw std::runtime_error(file->second.FileName + " does not match its record");
      }
      fs::permissions(copy, fs::status(options.Executable).permissions(),
                      fs::perm_options::replace);
    }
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
    staged.Commit();
  } catch (const std::exception&) {
    // A move that failed is completed at the next start.
    return ApplyResult::Failed;
  }
  return ApplyResult::Applied;
}

}  // namespace

ApplyResult ApplyPendingRelease(const StartupHookOptions& options) {
  InstallLocator locator(options.Executable);
  if (!locator.IsInstalled()) return ApplyResult::Nothing;
  std::error_code error;
  if (!fs::exists(ApplyJournalPath(options.Executable), error) &&
      !fs::exists(PendingRecordPath(options.DataDir), error)) {
    return ApplyResult::Nothing;
  }
  // Starts at the same moment apply one at a time. One that waited and finds the programs
  // replaced runs those now in place.
  const ProgramStamp running = StampOf(options.Executable);
  std::optional<FileLock> lock;
  try {
    lock.emplace(ApplyLockPath(options.Executable));
  } catch (const fs::filesystem_error&) {
    return ApplyResult::Failed;
  }
  return ApplyLocked(options, locator, running);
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
  if (args.size() >= 2 && args[1] == kUninstallSwitch) {
    if (args.size() != 2) {
      std::fprintf(stderr, "usage: %s --uninstall\n", args[0].c_str());
      return 2;
    }
    if (!options.Uninstall) {
      std::fprintf(stderr, "Uninstall failed: this program has no uninstall step\n");
      return 1;
    }
    return options.Uninstall();
  }
  if (ApplyPendingRelease(options) == ApplyResult::Applied) {
    RestartProcess(options.Executable, args);
  }
  return std::nullopt;
}

}  // namespace quillbend::host::package
