#include "application/env.h"
#include "host/package/package_platform.h"
#include "host/package/startup_hook.h"

namespace quillbend::host::package {

std::optional<int> RunStartupHook(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  StartupHookOptions options;
  try {
    options.Executable = CurrentExecutablePath();
  } catch (const std::exception&) {
    return std::nullopt;  // without its own path the program cannot update itself
  }
  options.DataDir = application::Env::AppDataDir();
  options.CurrentVersion = application::Env::Version();
  return RunStartupHook(args, options);
}

}  // namespace quillbend::host::package
