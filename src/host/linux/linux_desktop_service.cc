#include "host/linux/linux_desktop_service.h"

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdlib>
#include <memory>

#include "host/desktop_service.h"
#include "host/utf16.h"

namespace quillbend::host {
namespace {

struct ConnectionCloser {
  void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
struct EwmhWiper {
  void operator()(xcb_ewmh_connection_t* ewmh) const {
    xcb_ewmh_connection_wipe(ewmh);
    delete ewmh;
  }
};
struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }
};

std::string Latin1ToUtf8(const char* text, int length) {
  std::string out;
  for (int i = 0; i < length; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The window's EWMH name (UTF-8), else its ICCCM name (Latin-1 unless typed UTF8_STRING).
std::string WindowTitle(xcb_connection_t* connection, xcb_ewmh_connection_t* ewmh,
                        xcb_window_t window) {
  xcb_ewmh_get_utf8_strings_reply_t name;
  if (xcb_ewmh_get_wm_name_reply(ewmh, xcb_ewmh_get_wm_name(ewmh, window), &name, nullptr)) {
    std::string title(name.strings, name.strings_len);
    xcb_ewmh_get_utf8_strings_reply_wipe(&name);
    // A list of strings: the first is the name.
    if (const std::size_t nul = title.find('\0'); nul != std::string::npos) title.resize(nul);
    if (!title.empty()) return title;
  }
  std::unique_ptr<xcb_get_property_reply_t, FreeReply> reply(xcb_get_property_reply(
      connection,
      xcb_get_property(connection, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
      nullptr));
  if (!reply || reply->format != 8) return "";
  const auto* value = static_cast<const char*>(xcb_get_property_value(reply.get()));
  const int length = xcb_get_property_value_length(reply.get());
  std::string title =
      reply->type == ewmh->UTF8_STRING ? std::string(value, length) : Latin1ToUtf8(value, length);
  if (const std::size_t nul = title.find('\0'); nul != std::string::npos) title.resize(nul);
  return title;
}

}  // namespace

LinuxDesktopService::LinuxDesktopService(std::string display) : display_(std::move(display)) {}

std::string LinuxDesktopService::GetActiveApp() {
  int screen = 0;
  std::unique_ptr<xcb_connection_t, ConnectionCloser> connection(
      xcb_connect(display_.empty() ? nullptr : display_.c_str(), &screen));
  if (!connection || xcb_connection_has_error(connection.get())) return "";

  std::unique_ptr<xcb_ewmh_connection_t, EwmhWiper> ewmh(new xcb_ewmh_connection_t{});
  xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(connection.get(), ewmh.get());
  if (cookies == nullptr || !xcb_ewmh_init_atoms_replies(ewmh.get(), cookies, nullptr)) {
    delete ewmh.release();  // nothing to wipe
    return "";
  }
  xcb_window_t window = XCB_WINDOW_NONE;
  if (!xcb_ewmh_get_active_window_reply(ewmh.get(), xcb_ewmh_get_active_window(ewmh.get(), screen),
                                        &window, nullptr) ||
      window == XCB_WINDOW_NONE) {
    return "";
  }
  return CutToUtf16Units(SanitizeUtf8(WindowTitle(connection.get(), ewmh.get(), window)),
                         kMaxTitleUnits);
}

std::unique_ptr<application::IDesktopService> MakeDesktopService() {
  return std::make_unique<LinuxDesktopService>();
}

}  // namespace quillbend::host
