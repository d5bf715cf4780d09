// The existence test the profile readers share. A browser that has never been started has no
// profile file, which is an answer ("no profiles"); a file that is there but out of reach is
// not, and must not be mistaken for one.
#pragma once

#include <string>

namespace quillbend::infrastructure {

// True when `path` names a file (links followed); false when nothing is there or it is a
// folder. Throws std::filesystem::filesystem_error when the path cannot be examined, such as a
// folder on the way that may not be searched or a loop of links.
bool ProfileFileExists(const std::string& path);

}  // namespace quillbend::infrastructure
