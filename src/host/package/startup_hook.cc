#include "host/package/startup_hook.h"

#include <cstdio>
#include <system_error>

#include "host/package/file_digest.h"
#include "host/package/install_layout.h"
#include "host/package/package_platform.h"
#include "host/package/pending_release.h"
#include "host/package/semantic_version.h"

namespace quillbend::host::package {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kInstallSwitch = "--install";

bool IsNewerThanRunning(const ReleaseAsset& asset, const std::string& current_version) {
  try {
    return asset.Version > SemanticVersion::Parse(current_version);
  } catch (const std::invalid_argument&) {
    return false;
  }
}

}  // namespace

ApplyResult ApplyPendingRelease(const StartupHookOptions& options) {
  if (!InstallLocator(options.Executable).IsInstalled()) return ApplyResult::Nothing;
  std::error_code error;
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

  // The staged copy is what will run, so that is the file checked.
  fs::path staged = options.Executable;
  staged += ".new-" + UniqueSuffix();
  ApplyResult result = ApplyResult::Applied;
  try {
    fs::copy_file(DownloadPath(options.DataDir, *pending), staged,
                  fs::copy_options::overwrite_existing);
    if (!FileMatches(staged, pending->Size, pending->Sha256)) {
      result = ApplyResult::Rejected;
    } else {
      fs::permissions(staged, fs::status(options.Executable).permissions(),
                      fs::perm_options::replace);
      CommitFile(staged, options.Executable);
    }
  } catch (const std::exception&) {
    result = fs::exists(DownloadPath(options.DataDir, *pending), error) ? ApplyResult::Failed
                                                                        : ApplyResult::Rejected;
  }
  fs::remove(staged, error);
  ClearPendingRelease(options.DataDir, pending);
  return result;
}

std::optional<int> RunStartupHook(const std::vector<std::string>& args,
                                  const StartupHookOptions& options) {
  if (args.size() >= 2 && args[1] == kInstallSwitch) {
    if (args.size() != 3) {
      std::fprintf(stderr, "usage: %s --install <folder>\n", args[0].c_str());
      return 2;
    }
    try {
      InstallCopy(options.Executable, args[2]);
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
