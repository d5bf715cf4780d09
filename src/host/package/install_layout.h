// Installed versus portable copies. The install step copies the program into a folder and
// writes a marker file beside it; a copy with the marker is installed and may update itself,
// any other copy (for example one started from the build tree) is portable.
#pragma once

#include <filesystem>
#include <string_view>

namespace quillbend::host::package {

inline constexpr std::string_view kInstallMarkerName = "quillbend.install";

class InstallLocator {
 public:
  explicit InstallLocator(std::filesystem::path executable) : executable_(std::move(executable)) {}

  const std::filesystem::path& Executable() const { return executable_; }
  std::filesystem::path Marker() const { return executable_.parent_path() / kInstallMarkerName; }
  // One file-system call: whether the marker beside the executable is a regular file. A copy
  // that does not know its own file is never installed.
  bool IsInstalled() const;
  bool IsPortable() const { return !IsInstalled(); }

 private:
  std::filesystem::path executable_;
};

// Copies `executable` into `folder` (created when missing) under its own file name, keeping
// its permissions, and writes the marker beside the copy. Returns the copy's path. Throws
// std::filesystem::filesystem_error or std::runtime_error.
std::filesystem::path InstallCopy(const std::filesystem::path& executable,
                                  const std::filesystem::path& folder);

}  // namespace quillbend::host::package
