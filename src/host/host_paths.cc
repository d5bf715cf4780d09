#include "host/host_paths.h"
#include "infrastructure/system/executable_path.h"

namespace quillbend::host {

std::optional<std::string> ProgramPath() { return infrastructure::ExecutablePath(); }

}  // namespace quillbend::host
