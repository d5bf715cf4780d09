// Linux registers browsers through desktop entries: a command is the entry's whole program path.
#include "infrastructure/browsers/registry_reader.h"

namespace quillbend::infrastructure {

CommandStyle PlatformCommandStyle() { return CommandStyle::kDesktopEntry; }

}  // namespace quillbend::infrastructure
