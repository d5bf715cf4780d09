// Where the running program is.
#pragma once

#include <optional>
#include <string>

namespace quillbend::host {

// The full path of the program that receives links (the window program names the program
// beside it); nothing when it cannot be determined.
std::optional<std::string> ProgramPath();

}  // namespace quillbend::host
