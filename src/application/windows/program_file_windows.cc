#include <windows.h>

#include "application/program_file.h"
#include "domain/windows/wide.h"

namespace quillbend::application {

// Windows has no permission to run a file apart from reading it: a file that is there will do.
bool ProgramIsThere(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(domain::Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace quillbend::application
