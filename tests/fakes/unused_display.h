// An X display name ($DISPLAY) that no X server on this machine serves, for starts that must
// find no display.
#pragma once

#include <filesystem>
#include <string>

namespace quillbend::fakes {

// ":<n>" for the first n from 700 without a server socket; empty when all are taken. Test
// displays of their own (Xvfb -displayfd) take the lowest free numbers, far below.
inline std::string UnusedDisplay() {
  for (int n = 700; n < 800; ++n) {
    if (!std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n))) {
      return ":" + std::to_string(n);
    }
  }
  return "";
}

}  // namespace quillbend::fakes
