#include "host/linux/linux_desktop_service.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "host/desktop_service.h"
#include "domain/linux/loaded_library.h"
#include "host/utf16.h"

namespace quillbend::host {
namespace {

// The xcb functions used here, from the library loaded at first need (a run without a display
// never loads it).
struct Xcb {
  decltype(&xcb_connect) connect = nullptr;
  decltype(&xcb_connection_has_error) has_error = nullptr;
  decltype(&xcb_disconnect) disconnect = nullptr;
  decltype(&xcb_get_setup) get_setup = nullptr;
  decltype(&xcb_setup_roots_iterator) roots = nullptr;
  decltype(&xcb_screen_next) next_screen = nullptr;
  decltype(&xcb_intern_atom) intern_atom = nullptr;
  decltype(&xcb_intern_atom_reply) intern_atom_reply = nullptr;
  decltype(&xcb_get_property) get_property = nullptr;
  decltype(&xcb_get_property_reply) get_property_reply = nullptr;
  decltype(&xcb_get_property_value) value = nullptr;
  decltype(&xcb_get_property_value_length) value_length = nullptr;

  // Null when the library or one of its functions is missing.
  static const Xcb* Get() {
    return domain::LoadedApi<Xcb>(
        "libxcb.so.1", [](const domain::LoadedLibrary& library, Xcb& api) {
          return library.Bind(api.connect, "xcb_connect") &&
                 library.Bind(api.has_error, "xcb_connection_has_error") &&
                 library.Bind(api.disconnect, "xcb_disconnect") &&
                 library.Bind(api.get_setup, "xcb_get_setup") &&
                 library.Bind(api.roots, "xcb_setup_roots_iterator") &&
                 library.Bind(api.next_screen, "xcb_screen_next") &&
                 library.Bind(api.intern_atom, "xcb_intern_atom") &&
                 library.Bind(api.intern_atom_reply, "xcb_intern_atom_reply") &&
                 library.Bind(api.get_property, "xcb_get_property") &&
                 library.Bind(api.get_property_reply, "xcb_get_property_reply") &&
                 library.Bind(api.value, "xcb_get_property_value") &&
                 library.Bind(api.value_length, "xcb_get_property_value_length");
        });
  }
};

struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }
};
using PropertyReply = std::unique_ptr<xcb_get_property_reply_t, FreeReply>;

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

// The first string of a list of strings.
std::string FirstString(const char* text, int length) {
  std::string first(text, static_cast<std::size_t>(length));
  if (const std::size_t nul = first.find('\0'); nul != std::string::npos) first.resize(nul);
  return first;
}

}  // namespace

class LinuxDesktopService::Connection {
 public:
  Connection(const Xcb& x, const std::string& display) : x_(x) {
    connection_ = x_.connect(display.c_str(), &screen_);
    if (!Ok()) return;
    static constexpr const char* kNames[] = {"_NET_ACTIVE_WINDOW", "_NET_WM_NAME", "UTF8_STRING"};
    xcb_intern_atom_cookie_t cookies[3];
    for (int i = 0; i < 3; ++i) {
      cookies[i] = x_.intern_atom(
          connection_, 0, static_cast<std::uint16_t>(std::char_traits<char>::length(kNames[i])),
          kNames[i]);
    }
    xcb_atom_t* atoms[3] = {&active_window_, &wm_name_, &utf8_string_};
    for (int i = 0; i < 3; ++i) {
      std::unique_ptr<xcb_intern_atom_reply_t, FreeReply> reply(
          x_.intern_atom_reply(connection_, cookies[i], nullptr));
      if (reply) *atoms[i] = reply->atom;
    }
  }
  ~Connection() {
    if (connection_ != nullptr) x_.disconnect(connection_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool Ok() const { return connection_ != nullptr && x_.has_error(connection_) == 0; }

  // The title of the window the root window's _NET_ACTIVE_WINDOW names: its EWMH name
  // (_NET_WM_NAME, UTF-8), else its ICCCM name (WM_NAME, Latin-1 unless typed UTF8_STRING).
  std::string ActiveTitle() {
    const xcb_atom_t active_window = active_window_;
    const xcb_atom_t wm_name = wm_name_;
    const xcb_atom_t utf8_string = utf8_string_;
    if (active_window == XCB_ATOM_NONE) return "";

    xcb_screen_iterator_t it = x_.roots(x_.get_setup(connection_));
    for (int i = 0; i < screen_ && it.rem > 0; ++i) x_.next_screen(&it);
    if (it.rem <= 0 || it.data == nullptr) return "";

    PropertyReply active = Property(it.data->root, active_window, XCB_ATOM_WINDOW, 1);
    if (!active || active->type != XCB_ATOM_WINDOW || active->format != 32 ||
        x_.value_length(active.get()) != static_cast<int>(sizeof(xcb_window_t))) {
      return "";
    }
    const xcb_window_t window = *static_cast<const xcb_window_t*>(x_.value(active.get()));
    if (window == XCB_WINDOW_NONE) return "";

    if (wm_name != XCB_ATOM_NONE && utf8_string != XCB_ATOM_NONE) {
      PropertyReply name = Property(window, wm_name, utf8_string, 1024);
      if (name && name->type == utf8_string && name->format == 8) {
        std::string title = FirstString(static_cast<const char*>(x_.value(name.get())),
                                        x_.value_length(name.get()));
        if (!title.empty()) return title;
      }
    }
    PropertyReply name = Property(window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 1024);
    if (!name || name->format != 8) return "";
    const auto* value = static_cast<const char*>(x_.value(name.get()));
    const int length = x_.value_length(name.get());
    const std::string title = utf8_string != XCB_ATOM_NONE && name->type == utf8_string
                                  ? std::string(value, static_cast<std::size_t>(length))
                                  : Latin1ToUtf8(value, length);
    return FirstString(title.data(), static_cast<int>(title.size()));
  }

 private:
  PropertyReply Property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                         std::uint32_t longs) {
    return PropertyReply(x_.get_property_reply(
        connection_, x_.get_property(connection_, 0, window, property, type, 0, longs), nullptr));
  }

  const Xcb& x_;
  xcb_connection_t* connection_ = nullptr;
  int screen_ = 0;
  xcb_atom_t active_window_ = XCB_ATOM_NONE;
  xcb_atom_t wm_name_ = XCB_ATOM_NONE;
  xcb_atom_t utf8_string_ = XCB_ATOM_NONE;
};

LinuxDesktopService::LinuxDesktopService(std::string display) : display_(std::move(display)) {}

LinuxDesktopService::~LinuxDesktopService() = default;

std::string LinuxDesktopService::GetActiveApp() {
  std::string display = display_;
  if (display.empty()) {
    const char* env = std::getenv("DISPLAY");
    display = env != nullptr ? env : "";
  }
  if (display.empty()) return "";  // no display: nothing to load or ask
  const Xcb* x = Xcb::Get();
  if (x == nullptr) return "";
  std::lock_guard lock(mutex_);
  if (!connection_ || !connection_->Ok()) connection_ = std::make_unique<Connection>(*x, display);
  if (!connection_->Ok()) {
    connection_.reset();
    return "";
  }
  std::string title = connection_->ActiveTitle();
  // A connection that broke on the way answers nothing now and is made again next time.
  if (!connection_->Ok()) connection_.reset();
  return CutToUtf16Units(SanitizeUtf8(title), kMaxTitleUnits);
}

std::unique_ptr<application::IDesktopService> MakeDesktopService() {
  return std::make_unique<LinuxDesktopService>();
}

}  // namespace quillbend::host
