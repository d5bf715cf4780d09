// Windows registers browsers with command lines: a command ends after the program's ".exe".
#include "infrastructure/browsers/registry_reader.h"

namespace quillbend::infrastructure {

CommandStyle PlatformCommandStyle() { return CommandStyle::kWindows; }

}  // namespace quillbend::infrastructure
