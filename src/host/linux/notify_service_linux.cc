// NotifyService on Linux: one org.freedesktop.Notifications.Notify call per notice, on its own
// connection to the session bus. sd-bus is loaded on the first notice that finds a session bus,
// so a run without one never loads it.
#include <sys/stat.h>
#include <systemd/sd-bus.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "domain/linux/loaded_library.h"
#include "host/notify_service.h"
#include "host/utf16.h"

namespace quillbend::host {
namespace {

constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kObject[] = "/org/freedesktop/Notifications";
constexpr char kInterface[] = "org.freedesktop.Notifications";
constexpr char kAppName[] = "Quillbend";

// The sd-bus functions used here, from the library loaded at first need.
struct SdBus {
  decltype(&sd_bus_open_user) open_user = nullptr;
  decltype(&sd_bus_new) new_bus = nullptr;
  decltype(&sd_bus_set_address) set_address = nullptr;
  decltype(&sd_bus_set_bus_client) set_bus_client = nullptr;
  decltype(&sd_bus_start) start = nullptr;
  decltype(&sd_bus_flush_close_unref) flush_close_unref = nullptr;
  decltype(&sd_bus_message_new_method_call) new_method_call = nullptr;
  decltype(&sd_bus_message_append) append = nullptr;
  decltype(&sd_bus_message_read_strv) read_strv = nullptr;
  decltype(&sd_bus_message_unref) message_unref = nullptr;
  decltype(&sd_bus_call) call = nullptr;
  decltype(&sd_bus_error_free) error_free = nullptr;

  // Null when the library or one of its functions is missing.
  static const SdBus* Get() {
    return domain::LoadedApi<SdBus>(
        "libsystemd.so.0", [](const domain::LoadedLibrary& library, SdBus& api) {
          return library.Bind(api.open_user, "sd_bus_open_user") &&
                 library.Bind(api.new_bus, "sd_bus_new") &&
                 library.Bind(api.set_address, "sd_bus_set_address") &&
                 library.Bind(api.set_bus_client, "sd_bus_set_bus_client") &&
                 library.Bind(api.start, "sd_bus_start") &&
                 library.Bind(api.flush_close_unref, "sd_bus_flush_close_unref") &&
                 library.Bind(api.new_method_call, "sd_bus_message_new_method_call") &&
                 library.Bind(api.append, "sd_bus_message_append") &&
                 library.Bind(api.read_strv, "sd_bus_message_read_strv") &&
                 library.Bind(api.message_unref, "sd_bus_message_unref") &&
                 library.Bind(api.call, "sd_bus_call") &&
                 library.Bind(api.error_free, "sd_bus_error_free");
        });
  }
};

struct BusCloser {
  void operator()(sd_bus* bus) const { SdBus::Get()->flush_close_unref(bus); }
};
struct MessageUnref {
  void operator()(sd_bus_message* message) const { SdBus::Get()->message_unref(message); }
};
using Bus = std::unique_ptr<sd_bus, BusCloser>;
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

class BusError {
 public:
  BusError() = default;
  ~BusError() {
    if (const SdBus* api = SdBus::Get()) api->error_free(&error_);
  }
  BusError(const BusError&) = delete;
  BusError& operator=(const BusError&) = delete;
  sd_bus_error* get() { return &error_; }
  std::string Describe(int code) const {
    if (error_.message != nullptr) return error_.message;
    if (error_.name != nullptr) return error_.name;
    return std::strerror(-code);
  }

 private:
  sd_bus_error error_ = SD_BUS_ERROR_NULL;
};

int Open(const SdBus& api, const std::string& address, Bus& bus) {
  sd_bus* raw = nullptr;
  if (address.empty()) {
    const int r = api.open_user(&raw);
    bus.reset(raw);
    return r;
  }
  int r = api.new_bus(&raw);
  if (r < 0) return r;
  bus.reset(raw);
  if ((r = api.set_address(raw, address.c_str())) < 0) return r;
  if ((r = api.set_bus_client(raw, 1)) < 0) return r;
  return api.start(raw);
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// `text` with its %XX escapes decoded, as D-Bus addresses write bytes outside their safe set.
std::string Unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const std::string hex(text.substr(i + 1, 2));
      char* end = nullptr;
      const long value = std::strtol(hex.c_str(), &end, 16);
      if (end == hex.c_str() + 2) {
        out += static_cast<char>(value);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// Whether a session bus may be listening at `address` (the environment's when empty): false
// only when every way to it is a socket file that does not exist, so that a run without a bus
// does not load sd-bus to find that out.
bool SessionBusMayBeThere(std::string address) {
  if (address.empty()) {
    const char* env = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    address = env != nullptr ? env : "";
  }
  if (address.empty()) {
    // Where sd-bus looks for the user's bus when the environment names none.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime != nullptr && *runtime != '\0' && Exists(std::string(runtime) + "/bus");
  }
  std::string_view rest = address;
  while (!rest.empty()) {
    const std::size_t end = rest.find(';');
    const std::string_view entry = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!entry.starts_with("unix:")) {
      if (!entry.empty()) return true;
      continue;
    }
    const std::size_t path = entry.find("path=");
    if (path == std::string_view::npos) return true;  // an abstract socket, or another form
    const std::string_view value = entry.substr(path + 5);
    if (Exists(Unescape(value.substr(0, value.find(','))))) return true;
  }
  return false;
}

// Servers that announce "body-markup" read the body as markup, where a URL's '&' would break it.
bool ServerReadsMarkup(const SdBus& api, sd_bus* bus, std::uint64_t timeout_us) {
  Message call;
  sd_bus_message* raw = nullptr;
  if (api.new_method_call(bus, &raw, kService, kObject, kInterface, "GetCapabilities") < 0) {
    return false;
  }
  call.reset(raw);
  BusError error;
  sd_bus_message* reply_raw = nullptr;
  if (api.call(bus, call.get(), timeout_us, error.get(), &reply_raw) < 0) return false;
  Message reply(reply_raw);
  char** capabilities = nullptr;
  if (api.read_strv(reply.get(), &capabilities) < 0 || capabilities == nullptr) {
    return false;
  }
  bool markup = false;
  for (char** c = capabilities; *c != nullptr; ++c) {
    markup = markup || std::strcmp(*c, "body-markup") == 0;
    free(*c);
  }
  free(capabilities);
  return markup;
}

std::string EscapeMarkup(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

}  // namespace

NotifyService::NotifyService() : NotifyService(Options{}) {}

NotifyService::NotifyService(Options options) : options_(std::move(options)) {}

void NotifyService::NotifyAsync(const std::string& title, const std::string& message) {
  const std::uint64_t timeout_us =
      std::chrono::duration_cast<std::chrono::microseconds>(kBusTimeout).count();
  // D-Bus carries only valid UTF-8.
  const std::string summary = SanitizeUtf8(title);
  std::string body = SanitizeUtf8(message);

  auto not_shown = [&](const std::string& why) {
    if (options_.Logger) options_.Logger->LogDebug("Notice not shown: {error}", why);
  };
  if (!SessionBusMayBeThere(options_.BusAddress)) return not_shown("no session bus");
  const SdBus* api = SdBus::Get();
  if (api == nullptr) return not_shown("sd-bus (libsystemd.so.0) cannot be loaded");

  Bus bus;
  int r = Open(*api, options_.BusAddress, bus);
  BusError error;
  if (r >= 0) {
    if (ServerReadsMarkup(*api, bus.get(), timeout_us)) body = EscapeMarkup(body);
    sd_bus_message* raw = nullptr;
    r = api->new_method_call(bus.get(), &raw, kService, kObject, kInterface, "Notify");
    Message call(raw);
    if (r >= 0) {
      r = api->append(call.get(), "susssasa{sv}i", kAppName, 0u, "", summary.c_str(), body.c_str(),
                      0, 0, -1);
    }
    if (r >= 0) {
      sd_bus_message* reply = nullptr;
      r = api->call(bus.get(), call.get(), timeout_us, error.get(), &reply);
      api->message_unref(reply);
    }
  }
  if (r < 0) not_shown(error.Describe(r));
  // The server's answer to Notify means it has the notice: nothing left to wait for.
}

}  // namespace quillbend::host
