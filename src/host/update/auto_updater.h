// The update watch of the window mode. It checks the release feed at once and then one period
// after each check has finished. An installed copy downloads a newer full release and asks the
// user to relaunch (the start-up hook applies it at the next start); a portable copy announces
// the newer version on the event bus (UpdateEvent::Available) and in a notice.
//
// The watch runs on a thread of its own that never holds up the end of the process. The
// event bus and the notifier must outlive the process's use of the watch; the watch keeps the
// rest of its state alive itself. Checks of one watch never overlap.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stop_token>

#include "application/contracts/i_event_service.h"
#include "application/contracts/roles/roles.h"
#include "application/logging/logger.h"
#include "host/update/app_update_manager.h"

namespace quillbend::host::update {

// Time from the end of one check to the start of the next.
inline constexpr std::chrono::milliseconds kUpdateCheckPeriod = std::chrono::minutes(30);

// Waits for `period` or until `stop` is requested, whichever comes first.
using WaitFunction = std::function<void(std::chrono::milliseconds period, std::stop_token stop)>;

struct WatchTiming {
  std::chrono::milliseconds Period = kUpdateCheckPeriod;
  WaitFunction Wait;  // empty: the system clock
};

class AutoUpdater {
 public:
  // Over the build's release server (AppUpdateManager::DefaultOptions).
  AutoUpdater(application::IEventService& events, application::INotifies& notifier,
              std::shared_ptr<application::ILogger> logger);
  AutoUpdater(application::IEventService& events, application::INotifies& notifier,
              std::shared_ptr<application::ILogger> logger, UpdateOptions options,
              WatchTiming timing = {});

  // Starts the watch loop and returns at once. The future completes when the loop has ended,
  // which happens only once `stop` is requested.
  std::shared_future<void> WatchForUpdates(std::stop_token stop = {});

  // One check; never throws (errors are logged).
  void CheckForUpdates();

  // Downloads the update described by `info` and asks for a relaunch; does nothing without
  // `info`. Never throws (errors are logged).
  void HandleUpdateChanged(const std::optional<UpdateInfo>& info, std::stop_token stop);

  const AppUpdateManager& Manager() const;

 private:
  struct Core;
  std::shared_ptr<Core> core_;
};

// Starts the watch when automatic updates are switched on; the setting is read once.
std::optional<std::shared_future<void>> StartUpdateWatch(
    AutoUpdater& updater, const std::function<bool()>& is_auto_update_enabled,
    std::stop_token stop = {});

}  // namespace quillbend::host::update
