// Entry point: runs the update package's start-up hook, hands a UI start to the window
// program, and runs the other modes; see Program.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "application/env.h"
#include "host/package/startup_hook.h"
#include "host/program.h"
#include "host/quillbend_app.h"
#include "host/stdio_streams.h"
#include "host/window_program.h"

#ifdef _WIN32
#include "domain/windows/wide.h"
#endif

namespace {

int Run(int argc, char** argv) {
  // Before anything else: the package's own switches end here, and a downloaded release is
  // applied and restarted into.
  if (std::optional<int> status = quillbend::host::package::RunStartupHook(argc, argv)) {
    return *status;
  }
  std::vector<std::string> args(argv + 1, argv + argc);
  // The window program runs in place of this one; it does all of the window's start itself.
  if (quillbend::host::QuillbendApp::IsUiLaunch(args, quillbend::application::Env::Platform())) {
    return quillbend::host::RunWindowProgram(std::vector<std::string>(argv, argv + argc));
  }
  // A standard error that is closed, or whose reader has gone, loses the debug log output; it
  // must neither end the process nor let a log file take its place.
  quillbend::host::PrepareStandardStreams();
  int status = quillbend::host::Program::Main(args);
  // Work still queued or running on the thread pool ends with the process: nothing waits for
  // it, and no static object is destroyed under its feet. Log entries are already written.
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace

#ifdef _WIN32
// Windows hands the arguments over as UTF-16; they become UTF-8 here, once.
int wmain(int argc, wchar_t** wargv) {
  std::vector<std::string> texts;
  texts.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) texts.push_back(quillbend::domain::Narrow(wargv[i]));
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  return Run(argc, argv.data());
}
#else
int main(int argc, char** argv) { return Run(argc, argv); }
#endif
