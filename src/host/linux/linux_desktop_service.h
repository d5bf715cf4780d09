// The foreground window's title on X11: the _NET_WM_NAME (else WM_NAME) of the window that the
// root window's _NET_ACTIVE_WINDOW names. Each call opens its own connection, so one object may
// be used from several threads.
#pragma once

#include <string>

#include "application/contracts/roles/roles.h"

namespace quillbend::host {

class LinuxDesktopService : public application::IDesktopService {
 public:
  // `display` as X11 names it (":1"); empty for $DISPLAY.
  explicit LinuxDesktopService(std::string display = "");

  std::string GetActiveApp() override;

 private:
  std::string display_;
};

}  // namespace quillbend::host
