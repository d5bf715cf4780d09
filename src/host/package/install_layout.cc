#include "host/package/install_layout.h"

#include <fstream>
#include <stdexcept>
#include <system_error>

namespace quillbend::host::package {

bool InstallLocator::IsInstalled() const {
  if (executable_.empty()) return false;
  std::error_code error;
  return std::filesystem::is_regular_file(Marker(), error);
}

std::filesystem::path InstallCopy(const std::filesystem::path& executable,
                                  const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  fs::create_directories(folder);
  fs::path target = folder / executable.filename();
  fs::copy_file(executable, target, fs::copy_options::overwrite_existing);
  InstallLocator installed(target);
  std::ofstream marker(installed.Marker(), std::ios::binary | std::ios::trunc);
  marker << "installed\n";
  if (!marker.flush()) throw std::runtime_error("cannot write " + installed.Marker().string());
  return target;
}

}  // namespace quillbend::host::package
