// Installed versus portable copies. The install step copies the program, and the window
// program when it lies beside it, into a folder and writes a marker file beside them; a copy
// with the marker is installed and may update itself, any other copy (for example one started
// from the build tree) is portable.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quillbend::host::package {

inline constexpr std::string_view kInstallMarkerName = "quillbend.install";

class InstallLocator {
 public:
  explicit InstallLocator(std::filesystem::path executable) : executable_(std::move(executable)) {}

  const std::filesystem::path& Executable() const { return executable_; }
  std::filesystem::path Marker() const { return executable_.parent_path() / kInstallMarkerName; }
  // The window program's place: beside the executable.
  std::filesystem::path WindowProgram() const;
  // Where each part of a release goes: the program is the executable, the window program lies
  // beside it.
  std::map<std::string, std::filesystem::path, std::less<>> PartTargets() const;
  // One file-system call: whether the marker beside the executable is a regular file. A copy
  // that does not know its own file is never installed.
  bool IsInstalled() const;
  bool IsPortable() const { return !IsInstalled(); }
  // Whether the window program is there; a release for this copy must then carry it.
  bool HasWindowProgram() const;

 private:
  std::filesystem::path executable_;
};

// Copies `executable`, and the window program beside it when there is one, into `folder`
// (created when missing) under their own file names, keeping their permissions, and writes the
// marker beside the copies. Files already there are replaced all together or not at all, as an
// update replaces them. Returns the program copy's path. Throws
// std::filesystem::filesystem_error or std::runtime_error.
std::filesystem::path InstallCopy(const std::filesystem::path& executable,
                                  const std::filesystem::path& folder);

// What RemoveInstalledCopy removed.
struct RemovedCopy {
  std::vector<std::filesystem::path> Files;  // the marker, the window program, the program
  // The program is the running one, which this platform deletes only once the process has
  // ended (together with the folder when that is then empty).
  bool ProgramGoesAtExit = false;
  // The folder, removed (with the program at exit when that goes then) because nothing else
  // was left in it; empty when it stays.
  std::filesystem::path Folder;
};

// Removes the installed copy of `copy`: its marker, its window program and the program itself,
// then the folder when nothing else is left in it. Holds the folder's lock meanwhile, so that no
// start puts a release in place under it, and first removes what an ended start left half-way.
// Throws std::filesystem::filesystem_error or std::runtime_error; what was removed stays
// removed.
RemovedCopy RemoveInstalledCopy(const InstallLocator& copy);

}  // namespace quillbend::host::package
