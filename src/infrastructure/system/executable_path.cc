/*
 * Maps the window program's path to the link program in the same directory; any other path comes
 * back unchanged.
 */
#include "infrastructure/system/executable_path.h"

#include <filesystem>

#include "build_config.h"
#include "domain/utf8_path.h"

namespace quillbend::infrastructure {

std::string LinkProgramFor(const std::string& running) {
  const std::filesystem::path path = domain::Utf8Path(running);
  // Only the file name is compared; the directory is kept.
  if (path.filename() != build::kWindowProgramFileName) return running;
  return domain::PathUtf8(path.parent_path() / build::kProgramFileName);
}

}  // namespace quillbend::infrastructure
