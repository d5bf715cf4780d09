#include "infrastructure/system/executable_path.h"

#include <filesystem>

#include "build_config.h"

namespace quillbend::infrastructure {

std::string LinkProgramFor(const std::string& running) {
  std::filesystem::path path(running);
  if (path.filename() != build::kWindowProgramFileName) return running;
  return (path.parent_path() / build::kProgramFileName).string();
}

}  // namespace quillbend::infrastructure
