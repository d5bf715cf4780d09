/*
 * Locates an installation's files next to its executable, and installs or removes a copy while
 * holding the lock an update takes. InstallCopy first finishes any work an interrupted update left
 * behind. It then stages the window program, the marker and the executable through one journal and
 * commits them together. RemoveInstalledCopy deletes the marker and the window program, and
 * records in ProgramGoesAtExit whether RemoveProgramFile failed to remove the executable at once.
 * It removes the folder only when nothing else is left in it.
 */
#include "host/package/install_layout.h"

#include <stdexcept>
#include <system_error>

#include "build_config.h"
#include "host/package/package_platform.h"
#include "host/package/release_feed.h"
#include "host/package/staged_files.h"

namespace quillbend::host::package {

namespace fs = std::filesystem;

fs::path InstallLocator::WindowProgram() const {
  return executable_.parent_path() / build::kWindowProgramFileName;
}

std::map<std::string, fs::path, std::less<>> InstallLocator::PartTargets() const {
  return {{std::string(kProgramPart), executable_}, {std::string(kWindowPart), WindowProgram()}};
}

bool InstallLocator::IsInstalled() const {
  // An empty executable path is never installed; otherwise the marker must exist as a regular
  // file.
  if (executable_.empty()) return false;
  std::error_code error;
  return fs::is_regular_file(Marker(), error);
}

bool InstallLocator::HasWindowProgram() const {
  std::error_code error;
  return !executable_.empty() && fs::is_regular_file(WindowProgram(), error);
}

fs::path InstallCopy(const fs::path& executable, const fs::path& folder) {
  fs::create_directories(folder);
  fs::path target = folder / executable.filename();
  InstallLocator source(executable);
  InstallLocator installed(target);
  // An installed copy there may be starting and updating itself: its files are replaced as an
  // update replaces them, all or none.
  FileLock lock(ApplyLockPath(target));
  bool moved = false;
  if (!FinishInterruptedWork(installed, &moved)) {
    throw std::runtime_error("cannot finish the update that a start left in " + folder.string());
  }
  StagedFiles staged(ApplyJournalPath(target));
  if (source.HasWindowProgram()) staged.Copy(source.WindowProgram(), installed.WindowProgram());
  staged.Write("installed\n", installed.Marker());
  staged.Copy(executable, target);
  staged.Commit();
  return target;
}

RemovedCopy RemoveInstalledCopy(const InstallLocator& copy) {
  RemovedCopy removed;
  {
    FileLock lock(ApplyLockPath(copy.Executable()));
    bool moved = false;
    if (!FinishInterruptedWork(copy, &moved)) {
      throw std::runtime_error("cannot finish the update that a start left in " +
                               copy.Executable().parent_path().string());
    }
    for (const fs::path& file : {copy.Marker(), copy.WindowProgram()}) {
      // fs::remove returns false for a file that was not there, so only files actually deleted are
      // listed; other failures throw.
      if (fs::remove(file)) removed.Files.push_back(file);
    }
    removed.ProgramGoesAtExit = !RemoveProgramFile(copy.Executable());
    // Listed even when it is only removed at exit.
    removed.Files.push_back(copy.Executable());
  }
  // The lock is gone with its holder; a folder still holding anything else stays.
  const fs::path folder = copy.Executable().parent_path();
  std::error_code error;
  if (!removed.ProgramGoesAtExit) {
    // Removing a directory succeeds only when it is empty; a folder holding anything else stays,
    // and the error is ignored.
    if (fs::remove(folder, error)) removed.Folder = folder;
  } else {
    fs::directory_iterator entry(folder, error);
    const fs::directory_iterator end;
    while (!error && entry != end && entry->path() == copy.Executable()) entry.increment(error);
    if (!error && entry == end) removed.Folder = folder;
  }
  return removed;
}

}  // namespace quillbend::host::package
