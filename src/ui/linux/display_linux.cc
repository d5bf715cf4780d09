#include <xcb/xcb.h>

#include <cstdlib>

#include "ui/display.h"

namespace quillbend::ui {
namespace {

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

std::string MissingDisplay() {
  const std::string platform = Variable("QT_QPA_PLATFORM");
  if (!platform.empty() && !platform.starts_with("xcb")) return "";
  const std::string wayland = Variable("WAYLAND_DISPLAY");
  if (platform.empty() && !wayland.empty()) return "";
  const std::string wayland_note =
      wayland.empty()
          ? "WAYLAND_DISPLAY is not set either"
          : "WAYLAND_DISPLAY is " + wayland + ", but the window is drawn through X (XWayland)";
  const std::string display = Variable("DISPLAY");
  if (display.empty()) {
    return "The window needs a display, and DISPLAY is not set (" + wayland_note + ")";
  }
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  const bool answers = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  if (answers) return "";
  return "The window needs a display, and no X server answers at DISPLAY=" + display + " (" +
         wayland_note + ")";
}

}  // namespace quillbend::ui
