// The few operating-system calls the update package needs; each platform's file implements
// them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quillbend::host::package {

// Flushes `staged` to disk and moves it over `target` in one step: afterwards `target` is
// either the old file or the whole new one. Throws std::filesystem::filesystem_error.
void CommitFile(const std::filesystem::path& staged, const std::filesystem::path& target);

// A text that no other process uses at the same moment, for temporary file names.
std::string UniqueSuffix();

// Replaces the running process by `executable` started with `args` (args[0] included).
// Returns only when that fails.
void RestartProcess(const std::filesystem::path& executable, const std::vector<std::string>& args);

}  // namespace quillbend::host::package
