// Where the running program's executable lives.
#pragma once

#include <optional>
#include <string>

namespace quillbend::infrastructure {

// The full path of the running executable, or nothing when the platform cannot tell it.
std::optional<std::string> ExecutablePath();

}  // namespace quillbend::infrastructure
