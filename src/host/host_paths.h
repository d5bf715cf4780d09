// Where the running program and its user are.
#pragma once

#include <optional>
#include <string>

namespace quillbend::host {

// The full path of the program that receives links (the window program names the program
// beside it); nothing when it cannot be determined.
std::optional<std::string> ProgramPath();

// The user's home (profile) folder.
std::string HomeDir();

}  // namespace quillbend::host
