// A test's own connection to an X display, with what its X clients ask of it: the display's
// first screen, atoms by name, and client messages sent to a window.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace quillbend::fakes {

class X11Connection {
 public:
  // `display` as in $DISPLAY, for example ":12".
  explicit X11Connection(const std::string& display)
      : connection_(xcb_connect(display.c_str(), nullptr)) {
    if (xcb_connection_has_error(connection_)) return;
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
  }
  ~X11Connection() { xcb_disconnect(connection_); }
  X11Connection(const X11Connection&) = delete;
  X11Connection& operator=(const X11Connection&) = delete;

 protected:
  // Nothing when the display could not be reached.
  const xcb_screen_t* Screen() const { return screen_; }

  xcb_atom_t Atom(const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection_,
        xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
  }

  // Sends `window` a client message of `type` whose first two values are `first` and `second`.
  void SendClientMessage(xcb_window_t window, xcb_atom_t type, uint32_t first = 0,
                         uint32_t second = 0) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    event.data.data32[0] = first;
    event.data.data32[1] = second;
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(connection_);
  }

  xcb_connection_t* const connection_;

 private:
  const xcb_screen_t* screen_ = nullptr;
};

}  // namespace quillbend::fakes
