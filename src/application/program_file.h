// Whether a program that a registration or a manifest names can still be started.
#pragma once

#include <string>

namespace quillbend::application {

// True when `path` names a file (links followed) that this user may run. A registration or a
// native-messaging manifest naming a program for which this is false names one that is gone:
// moved, deleted or no longer executable.
bool ProgramIsThere(const std::string& path);

}  // namespace quillbend::application
