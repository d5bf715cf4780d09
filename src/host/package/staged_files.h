// Replacing files of the program's folder all together, as an update and a re-install do, while
// programs of that folder may be running. Each new file is first copied beside its target under
// a name of its own ("<target>.new-<pid>-<n>"); only when all are there are the moves over their
// targets listed in a journal and made, each in one step. A process that ends between the moves
// has them completed by the next one that finds the journal. One process at a time does this in
// a folder: it holds the folder's lock (ApplyLockPath) throughout.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "host/package/install_layout.h"

namespace quillbend::host::package {

// The journal of the moves being made, beside `executable`.
std::filesystem::path ApplyJournalPath(const std::filesystem::path& executable);
// The lock beside the journal.
std::filesystem::path ApplyLockPath(const std::filesystem::path& executable);

// With the lock held: completes the moves of a journal that a process left behind, then removes
// the new files that processes which ended while copying them left beside the copy's files.
// False when a move failed: the journal stays for the next time. Sets *moved when a file was
// moved.
bool FinishInterruptedWork(const InstallLocator& copy, bool* moved);

// New files staged beside their targets; what is staged and not committed is removed on
// destruction. Not thread-safe.
class StagedFiles {
 public:
  explicit StagedFiles(std::filesystem::path journal) : journal_(std::move(journal)) {}
  ~StagedFiles();
  StagedFiles(const StagedFiles&) = delete;
  StagedFiles& operator=(const StagedFiles&) = delete;

  // Copies `source`, or writes `content`, beside `target`, and returns the copy's path. Files
  // are moved in the order they were staged. Throws std::filesystem::filesystem_error or
  // std::runtime_error.
  std::filesystem::path Copy(const std::filesystem::path& source,
                             const std::filesystem::path& target);
  std::filesystem::path Write(const std::string& content, const std::filesystem::path& target);

  // Lists the moves in the journal and makes them. Throws std::runtime_error or
  // std::filesystem::filesystem_error: before the journal is written, nothing has moved; after
  // it, the moves not made are completed by FinishInterruptedWork.
  void Commit();

 private:
  std::filesystem::path Stage(const std::filesystem::path& target);

  std::filesystem::path journal_;
  std::vector<std::pair<std::filesystem::path, std::filesystem::path>> moves_;  // staged, target
  bool committed_ = false;
};

}  // namespace quillbend::host::package
