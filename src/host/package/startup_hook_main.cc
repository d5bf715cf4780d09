#include "application/env.h"
#include "domain/utf8_path.h"
#include "host/host_paths.h"
#include "host/package/startup_hook.h"
#include "host/package/uninstall.h"

namespace quillbend::host::package {

std::optional<int> RunStartupHook(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  StartupHookOptions options;
  options.Uninstall = &RunUninstall;
  std::optional<std::string> program = ProgramPath();
  if (!program) return RunStartupHook(args, options);  // without its own path: portable
  options.Executable = domain::Utf8Path(*program);
  options.DataDir = domain::Utf8Path(application::Env::AppDataDir());
  options.CurrentVersion = application::Env::Version();
  return RunStartupHook(args, options);
}

}  // namespace quillbend::host::package
