/*
 * Checks, before Qt starts, whether a platform that Qt would try can reach a display on Linux.
 * QtPlatforms reads the order of platforms from the environment. A Wayland entry is checked by
 * looking for its plugin file and connecting to the compositor socket; X is checked by opening and
 * closing an xcb connection. The first usable platform, or any platform that is neither of these,
 * ends the check with an empty result; otherwise the reasons are joined into one message.
 */
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QStringList>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>

#include "ui/display.h"

namespace quillbend::ui {
namespace {

namespace fs = std::filesystem;

// Keeps an unset variable apart from one that is set but empty; Text collapses both into an empty
// string.
std::optional<std::string> Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

std::string Text(const char* name) { return Variable(name).value_or(""); }

// The platform names that Qt tries, in order. QT_QPA_PLATFORM lists "name:arguments" entries
// separated by ';'; without it Qt puts Wayland before its default, X, in a Wayland session.
std::vector<std::string> QtPlatforms() {
  // Example: "Wayland:foo;xcb" first gives the name up to the ':' at index 7, lowered to
  // "wayland". The next entry starts at 12 and ends at the size, 15, giving "xcb".
  const std::string named = Text("QT_QPA_PLATFORM");
  if (named.empty()) {
    if (Variable("WAYLAND_DISPLAY") || Text("XDG_SESSION_TYPE") == "wayland") {
      return {"wayland", "xcb"};
    }
    return {"xcb"};
  }
  std::vector<std::string> platforms;
  std::size_t start = 0;
  // The <= lets an entry after a trailing ';' be read. That entry is empty and dropped, and start
  // then passes the size.
  while (start <= named.size()) {
    std::size_t end = std::min(named.find(';', start), named.size());
    std::string name = named.substr(start, std::min(named.find(':', start), end) - start);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (!name.empty()) platforms.push_back(name);
    start = end + 1;
  }
  return platforms;
}

// Qt's plugin for the Wayland platform `name`: "wayland" is the generic one.
std::string WaylandPluginFile(const std::string& name) {
  // Example: "wayland-egl" maps to libqwayland-egl.so.
  return name == "wayland" ? "libqwayland-generic.so" : "libq" + name + ".so";
}

bool Connects(const std::string& socket_path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path that does not fit sun_path together with its terminator is treated as unreachable
  // rather than truncated.
  if (socket_path.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // Only the outcome of connect matters here, and the socket is closed straight away either way.
  const bool connected =
      ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  ::close(fd);
  return connected;
}

// Why Qt's Wayland platform `name` cannot draw the window, or "" when it can. The socket is
// found as the Wayland client library finds it.
std::string WaylandUnusable(const std::string& name, const std::vector<fs::path>& folders) {
  const std::optional<std::string> wayland = Variable("WAYLAND_DISPLAY");
  const std::string display =
      wayland ? "WAYLAND_DISPLAY=" + *wayland : "wayland-0 (WAYLAND_DISPLAY is not set)";
  const std::string intro = "the Wayland display " + display + " cannot be used: ";
  const std::string plugin = WaylandPluginFile(name);
  // An error from is_regular_file, such as an unreadable folder, counts as the plugin not being
  // found in that folder.
  const bool installed = std::any_of(folders.begin(), folders.end(), [&](const fs::path& folder) {
    std::error_code error;
    return fs::is_regular_file(folder / plugin, error);
  });
  if (!installed) {
    std::string searched;
    for (const fs::path& folder : folders) {
      searched += (searched.empty() ? "" : ", ") + folder.string();
    }
    return intro + "Qt's Wayland platform plugin is not installed (no " + plugin + " in " +
           (searched.empty() ? "any plugin folder" : searched) + ")";
  }
  // A compositor that started this process may have handed it a connection of its own.
  if (Variable("WAYLAND_SOCKET")) return "";
  // Without WAYLAND_DISPLAY the default socket wayland-0 is tried. A value that is set but empty
  // is reported instead of tried.
  const std::string socket_name = wayland.value_or("wayland-0");
  if (socket_name.empty()) return intro + "WAYLAND_DISPLAY is empty";
  std::string socket_path = socket_name;
  // A relative name lies in XDG_RUNTIME_DIR: wayland-1 under /run/user/1000 becomes
  // /run/user/1000/wayland-1. An absolute name is used as it is.
  if (!socket_name.starts_with('/')) {
    const std::string runtime = Text("XDG_RUNTIME_DIR");
    if (runtime.empty()) return intro + "XDG_RUNTIME_DIR, where its socket would be, is not set";
    socket_path = runtime + "/" + socket_name;
  }
  if (Connects(socket_path)) return "";
  return intro + "nothing answers at " + socket_path;
}

// Why Qt's X platform cannot draw the window, or "" when it can.
std::string XUnusable() {
  const std::string display = Text("DISPLAY");
  if (display.empty()) return "DISPLAY is not set";
  // xcb_connect returns a connection object even on failure, so the error is read from that object
  // and the connection is disconnected in every case.
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  const bool answers = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return answers ? "" : "no X server answers at DISPLAY=" + display;
}

}  // namespace

std::vector<fs::path> PlatformPluginFolders() {
  std::vector<fs::path> folders;
  // An explicit plugin path comes first, followed by the platforms subfolder of each of Qt's
  // library paths.
  if (const std::string named = Text("QT_QPA_PLATFORM_PLUGIN_PATH"); !named.empty()) {
    folders.emplace_back(named);
  }
  for (const QString& folder : QCoreApplication::libraryPaths()) {
    folders.push_back(fs::path(folder.toStdString()) / "platforms");
  }
  return folders;
}

std::string MissingDisplay() { return MissingDisplay(PlatformPluginFolders()); }

std::string MissingDisplay(const std::vector<fs::path>& platform_plugin_folders) {
  std::vector<std::string> why;
  bool wayland_tried = false;
  // Platforms are tried in Qt's order, and the first usable one ends the check with an empty
  // result.
  for (const std::string& platform : QtPlatforms()) {
    std::string unusable;
    if (platform.starts_with("wayland")) {
      wayland_tried = true;
      unusable = WaylandUnusable(platform, platform_plugin_folders);
    } else if (platform == "xcb") {
      unusable = XUnusable();
    } else {
      // A platform that is neither Wayland nor xcb is not checked here, so the whole check passes
      // and the outcome is left to Qt.
      return "";
    }
    if (unusable.empty()) return "";
    why.push_back(unusable);
  }
  // The result is also empty when QT_QPA_PLATFORM names only empty entries, because no platform
  // was examined.
  if (why.empty()) return "";
  std::string text = "The window needs a display, and ";
  // Example: two reasons give "The window needs a display, and <first>, and <second>".
  for (std::size_t i = 0; i < why.size(); ++i) text += (i > 0 ? ", and " : "") + why[i];
  // When only X was tried, the message adds whether a Wayland display exists that the window did
  // not use.
  if (!wayland_tried) {
    const std::optional<std::string> wayland = Variable("WAYLAND_DISPLAY");
    text += wayland && !wayland->empty() ? " (WAYLAND_DISPLAY is " + *wayland +
                                               ", but the window is drawn through X (XWayland))"
                                         : " (WAYLAND_DISPLAY is not set either)";
  }
  return text;
}

}  // namespace quillbend::ui
