// The foreground window's title (IDesktopService), which the URL launcher treats as the
// application a link came from. On Windows the foreground window; on Linux the X11 window named
// by the root window's _NET_ACTIVE_WINDOW. Never fails: anything missing (no display, no
// active window, no title) gives the empty text.
#pragma once

#include <cstddef>
#include <memory>

#include "application/contracts/roles/roles.h"

namespace quillbend::host {

// A title is cut to this many UTF-16 code units.
inline constexpr std::size_t kMaxTitleUnits = 255;

// The platform's desktop service. Each call of GetActiveApp asks the desktop afresh.
std::unique_ptr<application::IDesktopService> MakeDesktopService();

}  // namespace quillbend::host
