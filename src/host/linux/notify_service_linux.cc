// NotifyService on Linux: one org.freedesktop.Notifications.Notify call per notice, on its own
// connection to the session bus.
#include <systemd/sd-bus.h>

#include <cstring>
#include <memory>
#include <string>

#include "host/notify_service.h"
#include "host/utf16.h"

namespace quillbend::host {
namespace {

constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kObject[] = "/org/freedesktop/Notifications";
constexpr char kInterface[] = "org.freedesktop.Notifications";
constexpr char kAppName[] = "Quillbend";

struct BusCloser {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageUnref {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using Bus = std::unique_ptr<sd_bus, BusCloser>;
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

class BusError {
 public:
  BusError() = default;
  ~BusError() { sd_bus_error_free(&error_); }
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

int Open(const std::string& address, Bus& bus) {
  sd_bus* raw = nullptr;
  if (address.empty()) {
    const int r = sd_bus_open_user(&raw);
    bus.reset(raw);
    return r;
  }
  int r = sd_bus_new(&raw);
  if (r < 0) return r;
  bus.reset(raw);
  if ((r = sd_bus_set_address(raw, address.c_str())) < 0) return r;
  if ((r = sd_bus_set_bus_client(raw, 1)) < 0) return r;
  return sd_bus_start(raw);
}

// Servers that announce "body-markup" read the body as markup, where a URL's '&' would break it.
bool ServerReadsMarkup(sd_bus* bus, std::uint64_t timeout_us) {
  Message call;
  sd_bus_message* raw = nullptr;
  if (sd_bus_message_new_method_call(bus, &raw, kService, kObject, kInterface, "GetCapabilities") <
      0) {
    return false;
  }
  call.reset(raw);
  BusError error;
  sd_bus_message* reply_raw = nullptr;
  if (sd_bus_call(bus, call.get(), timeout_us, error.get(), &reply_raw) < 0) return false;
  Message reply(reply_raw);
  char** capabilities = nullptr;
  if (sd_bus_message_read_strv(reply.get(), &capabilities) < 0 || capabilities == nullptr) {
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

  Bus bus;
  int r = Open(options_.BusAddress, bus);
  BusError error;
  if (r >= 0) {
    if (ServerReadsMarkup(bus.get(), timeout_us)) body = EscapeMarkup(body);
    sd_bus_message* raw = nullptr;
    r = sd_bus_message_new_method_call(bus.get(), &raw, kService, kObject, kInterface, "Notify");
    Message call(raw);
    if (r >= 0) {
      r = sd_bus_message_append(call.get(), "susssasa{sv}i", kAppName, 0u, "", summary.c_str(),
                                body.c_str(), 0, 0, -1);
    }
    if (r >= 0) {
      sd_bus_message* reply = nullptr;
      r = sd_bus_call(bus.get(), call.get(), timeout_us, error.get(), &reply);
      sd_bus_message_unref(reply);
    }
  }
  if (r < 0) {
    if (options_.Logger) {
      options_.Logger->LogDebug("Notice not shown: {error}", error.Describe(r));
    }
  }
  // The server's answer to Notify means it has the notice: nothing left to wait for.
}

}  // namespace quillbend::host
