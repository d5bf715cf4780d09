// The update package's start-up hook, which the entry point runs before anything else in
// every process. It handles the package's own switch ("--install <folder>") and, in an
// installed copy, applies a downloaded release that is newer than the running one and then
// restarts into it. In every other case it returns after a file-system call or two, because it
// runs before every clicked link; it links neither libcurl nor any other network code.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quillbend::host::package {

struct StartupHookOptions {
  std::filesystem::path Executable;  // the running program's file
  std::filesystem::path DataDir;     // where downloads wait
  std::string CurrentVersion;        // the running program's version text
};

enum class ApplyResult {
  Nothing,   // not installed, nothing waiting, or what waits is not newer
  Applied,   // the program file now holds the waiting release
  Rejected,  // the waiting download did not match its record; it was deleted
  Failed,    // replacing the program failed; the old program is untouched
};

// Applies a waiting download to an installed copy. The release is copied next to the program,
// checked again by size and SHA-256, and moved over the program in one step; the waiting
// record and download are removed whatever the outcome, except when nothing waits.
ApplyResult ApplyPendingRelease(const StartupHookOptions& options);

// Runs the hook for a process started with `args` (args[0] is the program). Returns the exit
// status when the arguments were the package's own switch; otherwise applies a waiting release
// and restarts into it with the same arguments (not returning), or returns nothing so that the
// program goes on.
std::optional<int> RunStartupHook(const std::vector<std::string>& args,
                                  const StartupHookOptions& options);

// The entry point's form: the running program, the process's data folder and the build's
// version.
std::optional<int> RunStartupHook(int argc, char** argv);

}  // namespace quillbend::host::package
