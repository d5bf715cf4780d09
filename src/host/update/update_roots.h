// The update watch as a root of the composition, for the window program (only it links the
// update watch).
#pragma once

#include "host/windows_composition.h"

namespace quillbend::host::update {

// Adds the root AutoUpdater: a new watch over the event-bus singleton, a new notice service and
// a new logger of its own category. The watch keeps its bus and notifier alive.
void AddUpdateRoots(WindowsComposition::Options& options);

}  // namespace quillbend::host::update
