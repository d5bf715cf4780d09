// The clipboard of a test's own X display: a text copied into it (as a terminal copies a line)
// is held by a small hidden window of the test, which hands it to whichever program pastes.
// Answers the targets a Qt program asks for (TARGETS, then UTF8_STRING or text/plain).
#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "e2e/linux/x11_connection.h"

namespace quillbend::fakes {

class X11Clipboard : X11Connection {
 public:
  // `display` as in $DISPLAY, for example ":12".
  explicit X11Clipboard(const std::string& display) : X11Connection(display) {
    const xcb_screen_t* screen = Screen();
    if (!screen) return;
    window_ = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
    clipboard_ = Atom("CLIPBOARD");
    targets_ = Atom("TARGETS");
    utf8_ = Atom("UTF8_STRING");
    plain_utf8_ = Atom("text/plain;charset=utf-8");
    plain_ = Atom("text/plain");
    text_ = Atom("TEXT");
    stop_ = Atom("QUILLBEND_TEST_CLIPBOARD_STOP");
    xcb_flush(connection_);
    server_ = std::thread([this] { Serve(); });
  }
  ~X11Clipboard() {
    if (server_.joinable()) {
      // Wakes the server, which ends at this message.
      SendClientMessage(window_, stop_);
      server_.join();
    }
  }
  X11Clipboard(const X11Clipboard&) = delete;
  X11Clipboard& operator=(const X11Clipboard&) = delete;

  bool Connected() const { return window_ != 0; }

  // Copies `text` (UTF-8): the clipboard is this window's until another program copies.
  void Copy(const std::string& text) {
    {
      std::lock_guard lock(mutex_);
      text_held_ = text;
    }
    xcb_set_selection_owner(connection_, window_, clipboard_, XCB_CURRENT_TIME);
    xcb_flush(connection_);
  }

 private:
  void Serve() {
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection_)) {
      const uint8_t type = event->response_type & 0x7f;
      bool stop = false;
      if (type == XCB_CLIENT_MESSAGE) {
        stop = reinterpret_cast<xcb_client_message_event_t*>(event)->type == stop_;
      } else if (type == XCB_SELECTION_REQUEST) {
        Answer(*reinterpret_cast<xcb_selection_request_event_t*>(event));
      }
      std::free(event);
      if (stop) return;
    }
  }

  // Writes the asked target to the requestor's property and tells it so; a target it cannot
  // give is refused (property None).
  void Answer(const xcb_selection_request_event_t& request) {
    const xcb_atom_t property =
        request.property == XCB_ATOM_NONE ? request.target : request.property;
    xcb_selection_notify_event_t notify{};
    notify.response_type = XCB_SELECTION_NOTIFY;
    notify.time = request.time;
    notify.requestor = request.requestor;
    notify.selection = request.selection;
    notify.target = request.target;
    notify.property = property;
    if (request.target == targets_) {
      const std::vector<xcb_atom_t> offered = {targets_, utf8_, plain_utf8_,
                                               plain_,   text_, XCB_ATOM_STRING};
      xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property,
                          XCB_ATOM_ATOM, 32, static_cast<uint32_t>(offered.size()), offered.data());
    } else if (request.target == utf8_ || request.target == plain_utf8_ ||
               request.target == plain_ || request.target == text_ ||
               request.target == XCB_ATOM_STRING) {
      std::string text;
      {
        std::lock_guard lock(mutex_);
        text = text_held_;
      }
      xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property,
                          request.target, 8, static_cast<uint32_t>(text.size()), text.data());
    } else {
      notify.property = XCB_ATOM_NONE;
    }
    xcb_send_event(connection_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&notify));
    xcb_flush(connection_);
  }

  xcb_window_t window_ = 0;
  xcb_atom_t clipboard_ = 0, targets_ = 0, utf8_ = 0, plain_utf8_ = 0, plain_ = 0, text_ = 0,
             stop_ = 0;
  std::mutex mutex_;
  std::string text_held_;
  std::thread server_;
};

}  // namespace quillbend::fakes
