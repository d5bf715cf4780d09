// Windows builds have no window program (Debian ships no Qt for mingw): a UI start runs here,
// in this process, without a window.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "build_config.h"
#include "host/program.h"
#include "host/window_program.h"
#include "host/windowless_ui.h"

namespace quillbend::host {

std::string WindowProgramPath() { return build::kWindowProgramFileName; }

int RunWindowProgram(const std::vector<std::string>& args) {
  const std::vector<std::string> arguments(args.empty() ? args.begin() : args.begin() + 1,
                                           args.end());
  const int status = Program::Main(arguments, nullptr, std::make_shared<WindowlessUi>());
  // As after the other modes: nothing waits for the thread pool's work.
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace quillbend::host
