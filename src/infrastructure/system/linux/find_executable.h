// Finding a program the way a shell does.
#pragma once

#include <optional>
#include <string>

namespace quillbend::infrastructure {

// `name` itself when it holds a '/' and is an executable file, else the first executable file
// of that name in the folders of PATH (the system's default search path when PATH is unset).
std::optional<std::string> FindExecutable(const std::string& name);

}  // namespace quillbend::infrastructure
