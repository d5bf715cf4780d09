/*
 * Replaces the running process with the window program that sits beside this executable, passing
 * on every argument but the first. RunWindowProgram returns 1 only when the exec fails, after
 * printing why.
 */
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "build_config.h"
#include "host/window_program.h"

namespace quillbend::host {

std::string WindowProgramPath() {
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  // When /proc/self/exe cannot be read, the name resolves against the current directory.
  std::filesystem::path folder = error ? std::filesystem::path(".") : self.parent_path();
  return (folder / build::kWindowProgramFileName).string();
}

int RunWindowProgram(const std::vector<std::string>& args) {
  std::string window = WindowProgramPath();
  std::vector<char*> argv;
  argv.push_back(window.data());
  for (std::size_t i = 1; i < args.size(); ++i) argv.push_back(const_cast<char*>(args[i].c_str()));
  argv.push_back(nullptr);
  ::execv(window.c_str(), argv.data());
  int error = errno;
  std::fprintf(stderr, "Quillbend: cannot start the window program %s: %s\n", window.c_str(),
               std::strerror(error));
  return 1;
}

}  // namespace quillbend::host
