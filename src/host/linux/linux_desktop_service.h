// The foreground window's title on X11: the _NET_WM_NAME (else WM_NAME) of the window that the
// root window's _NET_ACTIVE_WINDOW names. The first call connects to the display (none is made
// without one) and later calls reuse the connection, so that the extension host asks a few
// questions per link; a connection that broke is made again at the next call. Calls from
// several threads take turns.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "application/contracts/roles/roles.h"

namespace quillbend::host {

class LinuxDesktopService : public application::IDesktopService {
 public:
  // `display` as X11 names it (":1"); empty for $DISPLAY.
  explicit LinuxDesktopService(std::string display = "");
  ~LinuxDesktopService() override;

  std::string GetActiveApp() override;

 private:
  class Connection;
  std::string display_;
  std::mutex mutex_;
  std::unique_ptr<Connection> connection_;
};

}  // namespace quillbend::host
