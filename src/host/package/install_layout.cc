#include "host/package/install_layout.h"

#include <fstream>
#include <stdexcept>
#include <system_error>

#include "build_config.h"
#include "host/package/release_feed.h"

namespace quillbend::host::package {

namespace fs = std::filesystem;

fs::path InstallLocator::WindowProgram() const {
  return executable_.parent_path() / build::kWindowProgramFileName;
}

std::map<std::string, fs::path, std::less<>> InstallLocator::PartTargets() const {
  return {{std::string(kProgramPart), executable_}, {std::string(kWindowPart), WindowProgram()}};
}

bool InstallLocator::IsInstalled() const {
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
  if (source.HasWindowProgram()) {
    fs::copy_file(source.WindowProgram(), installed.WindowProgram(),
                  fs::copy_options::overwrite_existing);
  }
  fs::copy_file(executable, target, fs::copy_options::overwrite_existing);
  std::ofstream marker(installed.Marker(), std::ios::binary | std::ios::trunc);
  marker << "installed\n";
  if (!marker.flush()) throw std::runtime_error("cannot write " + installed.Marker().string());
  return target;
}

}  // namespace quillbend::host::package
