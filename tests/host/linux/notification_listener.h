// A notification server for tests: owns org.freedesktop.Notifications on a given bus, answers
// GetCapabilities with the capabilities it was given, and records every Notify call. It serves
// the bus on its own thread until destroyed.
#pragma once

#include <systemd/sd-bus.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillbend::fakes {

struct ShownNotice {
  std::string app;
  std::uint32_t replaces = 0;
  std::string icon;
  std::string summary;
  std::string body;
  std::size_t actions = 0;
  std::int32_t timeout = 0;
};

class NotificationListener {
 public:
  NotificationListener(const std::string& address, std::vector<std::string> capabilities)
      : capabilities_(std::move(capabilities)) {
    sd_bus_new(&bus_);
    sd_bus_set_address(bus_, address.c_str());
    sd_bus_set_bus_client(bus_, 1);
    ok_ = sd_bus_start(bus_) >= 0 &&
          sd_bus_request_name(bus_, "org.freedesktop.Notifications", 0) >= 0 &&
          sd_bus_add_object_vtable(bus_, nullptr, "/org/freedesktop/Notifications",
                                   "org.freedesktop.Notifications", kVtable, this) >= 0;
    thread_ = std::thread([this] {
      while (!stop_) {
        if (sd_bus_process(bus_, nullptr) > 0) continue;
        sd_bus_wait(bus_, 20'000);
      }
    });
  }
  ~NotificationListener() {
    stop_ = true;
    thread_.join();
    sd_bus_flush_close_unref(bus_);
  }

  bool Ok() const { return ok_; }
  std::vector<ShownNotice> Notices() {
    std::lock_guard lock(mutex_);
    return notices_;
  }

 private:
  static int OnNotify(sd_bus_message* m, void* self_ptr, sd_bus_error*) {
    auto* self = static_cast<NotificationListener*>(self_ptr);
    ShownNotice notice;
    const char *app, *icon, *summary, *body;
    sd_bus_message_read(m, "susss", &app, &notice.replaces, &icon, &summary, &body);
    notice.app = app, notice.icon = icon, notice.summary = summary, notice.body = body;
    char** actions = nullptr;
    sd_bus_message_read_strv(m, &actions);
    for (char** a = actions; a && *a; ++a, ++notice.actions) free(*a);
    free(actions);
    sd_bus_message_skip(m, "a{sv}");
    sd_bus_message_read(m, "i", &notice.timeout);
    std::lock_guard lock(self->mutex_);
    self->notices_.push_back(notice);
    return sd_bus_reply_method_return(m, "u", static_cast<std::uint32_t>(self->notices_.size()));
  }
  static int OnCapabilities(sd_bus_message* m, void* self_ptr, sd_bus_error*) {
    auto* self = static_cast<NotificationListener*>(self_ptr);
    std::vector<char*> list;
    for (std::string& c : self->capabilities_) list.push_back(c.data());
    list.push_back(nullptr);
    sd_bus_message* reply = nullptr;
    sd_bus_message_new_method_return(m, &reply);
    sd_bus_message_append_strv(reply, list.data());
    const int r = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    return r;
  }

  static constexpr sd_bus_vtable kVtable[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", &OnNotify, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_METHOD("GetCapabilities", "", "as", &OnCapabilities, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_VTABLE_END};

  std::vector<std::string> capabilities_;
  sd_bus* bus_ = nullptr;
  bool ok_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<ShownNotice> notices_;
};

}  // namespace quillbend::fakes
