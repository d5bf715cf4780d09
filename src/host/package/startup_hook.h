// The update package's start-up hook, which the entry point runs before anything else in
// every process. It handles the package's own switches ("--install <folder>" and "--uninstall")
// and, in an
// installed copy, applies a downloaded release that is newer than the running one and then
// restarts into it. In every other case it returns after a file-system call or two, because it
// runs before every clicked link; it links neither libcurl nor any other network code.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/package/staged_files.h"

namespace quillbend::host::package {

struct StartupHookOptions {
  std::filesystem::path Executable;  // the running program's file
  std::filesystem::path DataDir;     // where downloads wait
  std::string CurrentVersion;        // the running program's version text
  // What "--uninstall" runs, returning the exit status; without it the switch fails.
  std::function<int()> Uninstall;
};

enum class ApplyResult {
  Nothing,   // not installed, nothing waiting, or what waits is not newer
  Applied,   // the program file now holds the waiting release
  Rejected,  // the waiting download did not match its record; it was deleted
  Failed,    // putting the release in place failed; the old programs run, and moves that a
             // journal lists are completed at the next start
};

// Applies a waiting download to an installed copy: both programs or neither. Each file of the
// release is copied next to its target and checked again by size and SHA-256; only when all
// match is each moved over its target in one step, the window program first. The moves are
// listed in a journal beside the program first, so that a process that ends between them has
// them completed at the next start. The waiting record and downloads are removed whatever the
// outcome, except when nothing waits or the lock cannot be made. A copy with a window program
// rejects a release without one.
//
// Starts apply one at a time, holding the lock beside the journal. One that finds, once it holds
// the lock, that the program file is no longer the one it started from (another start put a
// release in place, or an install replaced the programs) applies nothing and returns Applied, so
// that it restarts into the programs now in place, which judge the waiting release by their own
// version. New files that ended processes left beside the programs are removed then.
ApplyResult ApplyPendingRelease(const StartupHookOptions& options);

// Runs the hook for a process started with `args` (args[0] is the program). Returns the exit
// status when the arguments were one of the package's own switches (which apply no waiting
// release); otherwise applies a waiting release
// and restarts into it with the same arguments (not returning), or returns nothing so that the
// program goes on.
std::optional<int> RunStartupHook(const std::vector<std::string>& args,
                                  const StartupHookOptions& options);

// The entry point's form: the running program, the process's data folder and the build's
// version.
std::optional<int> RunStartupHook(int argc, char** argv);

}  // namespace quillbend::host::package
