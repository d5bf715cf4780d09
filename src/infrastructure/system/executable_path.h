// Where the program lives. "This executable", wherever the system registers, installs or
// updates itself, is the program that receives links; the window program beside it stands in
// for it and never names itself.
#pragma once

#include <optional>
#include <string>

namespace quillbend::infrastructure {

// The full path of the program that receives links: the running executable, or the program
// beside it when the window program runs. Nothing when the platform cannot tell.
std::optional<std::string> ExecutablePath();

// The program that receives links for a process whose executable is `running`.
std::string LinkProgramFor(const std::string& running);

}  // namespace quillbend::infrastructure
