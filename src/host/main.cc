// Entry point: runs the update package's start-up hook, then the program; see Program.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "host/package/startup_hook.h"
#include "host/program.h"

int main(int argc, char** argv) {
  // Before anything else: the package's own switches end here, and a downloaded release is
  // applied and restarted into.
  if (std::optional<int> status = quillbend::host::package::RunStartupHook(argc, argv)) {
    return *status;
  }
#ifdef SIGPIPE
  // Standard error (the debug log output) or a browser's pipe whose reader has gone makes the
  // write fail, and the entry or reply is lost; it must not end the process. Started programs
  // get the default handling back.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  std::vector<std::string> args(argv + 1, argv + argc);
  int status = quillbend::host::Program::Main(args);
  // Work still queued or running on the thread pool ends with the process: nothing waits for
  // it, and no static object is destroyed under its feet. Log entries are already written.
  std::fflush(nullptr);
  std::quick_exit(status);
}
