#include <cstdio>

#include "build_config.h"
#include "host/host_paths.h"
#include "host/window_program.h"

namespace quillbend::host {

// The window is built for Linux only (Debian ships no Qt for mingw).
bool HasWindowProgram() { return false; }

std::string WindowProgramPath() { return build::kWindowProgramFileName; }

int RunWindowProgram(const std::vector<std::string>&) {
  // The window is built for Linux only.
  std::fprintf(stderr, "Quillbend: this build has no window program\n");
  return 1;
}

}  // namespace quillbend::host
