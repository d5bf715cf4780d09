// Tray notices (INotifies). On Windows a balloon of a tray icon; on Linux a freedesktop
// notification sent over the session D-Bus (summary = title, body = message). A notice that
// cannot be shown (no bus, no notification server) is not an error: NotifyAsync returns as
// usual. On Windows NotifyAsync returns about HandOverDelay after the notice was handed over; on
// Linux as soon as the notification server has answered. It may be called from several threads
// at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "application/contracts/roles/roles.h"
#include "application/logging/logger.h"
#include "host/notify_icon_data.h"

namespace quillbend::host {

class NotifyService : public application::INotifies {
 public:
  static constexpr std::chrono::milliseconds kHandOverDelay{500};
  // How long a notification server may take to answer on the bus.
  static constexpr std::chrono::milliseconds kBusTimeout{2000};
  // The balloon's callback message; nothing reads it.
  static constexpr std::uint32_t kCallbackMessage = 0x500;
  // Flags of every notice: icon, info, message and state (not tip, although the tip is set).
  static constexpr std::uint32_t kFlags = kNifIcon | kNifInfo | kNifMessage | kNifState;
  static constexpr char kTip[] = "Quillbend";
  // How long a tray icon stays before it is deleted, on the shells that keep it.
  static constexpr std::chrono::seconds kTrayIconLifetime{10};

  struct Options {
    // The D-Bus address to use; empty for the user's session bus.
    std::string BusAddress = {};
    std::chrono::milliseconds HandOverDelay = kHandOverDelay;  // Windows only
    // May be null. A notice that is not shown is logged at Debug.
    std::shared_ptr<application::ILogger> Logger = nullptr;
  };

  NotifyService();
  explicit NotifyService(Options options);

  void NotifyAsync(const std::string& title, const std::string& message) override;

  // The tray record of one notice, owned by `owner`: texts cut to their buffers less one
  // UTF-16 unit and zero-terminated, the class-wide icon in both icon fields.
  static NotifyIconData BuildNotifyIconData(WindowHandle owner, const std::string& title,
                                            const std::string& message);

  // Whether a notice's tray icon is deleted kTrayIconLifetime after the notice: on Windows
  // builds up to 22000 the icon would stay in the tray; later shells remove it themselves.
  static bool RemovesTrayIcon(int windows_build);

  // The icon of every notice, shared by all instances; null until an icon was loaded.
  static IconHandle Icon();
  static void SetIcon(IconHandle icon);

 private:
  Options options_;
};

}  // namespace quillbend::host
