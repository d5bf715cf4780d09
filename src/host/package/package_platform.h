// The few operating-system calls the update package needs; each platform's file implements
// them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quillbend::host::package {

// Flushes `staged` to disk and moves it over `target` in one step: afterwards `target` is
// either the old file or the whole new one. Throws std::filesystem::filesystem_error.
void CommitFile(const std::filesystem::path& staged, const std::filesystem::path& target);

// A text that no other process uses at the same moment, for temporary file names.
std::string UniqueSuffix();

// A lock that one process at a time holds: a file at `path` that exists while it is held. The
// constructor waits while another process holds it, and a holder that dies lets it go. Throws
// std::filesystem::filesystem_error when the file cannot be made.
class FileLock {
 public:
  explicit FileLock(std::filesystem::path path);
  // Removes the file, letting the next waiter in.
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  std::filesystem::path path_;
  std::intptr_t handle_;  // the platform's open file
};

// Deletes `program`, which may be the running process's own file. True when it is gone; false
// when it goes once this process has ended, together with its folder when that is then empty
// (Windows deletes no running program). Throws std::filesystem::filesystem_error.
bool RemoveProgramFile(const std::filesystem::path& program);

// Replaces the running process by `executable` started with `args` (args[0] included).
// Returns only when that fails.
void RestartProcess(const std::filesystem::path& executable, const std::vector<std::string>& args);

}  // namespace quillbend::host::package
