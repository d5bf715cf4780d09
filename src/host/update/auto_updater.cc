/*
 * Runs the update watch: a detached thread alternates checks with waits of one period, through a
 * wait that can be replaced. Each check asks the manager about a newer release. An installed,
 * non-portable copy downloads it and asks for a relaunch; any other copy announces the version on
 * the bus and in a notice. All state lives in a shared Core, so the thread keeps it alive after
 * the AutoUpdater is gone, and a mutex keeps checks from overlapping.
 */
#include "host/update/auto_updater.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "application/effect.h"
#include "domain/events/events.h"

namespace quillbend::host::update {

using application::ILogger;

namespace {

// The predicate is always false, so spurious wakeups keep waiting and the call returns only when
// the period has passed or stop is requested.
void WaitWithSystemClock(std::chrono::milliseconds period, std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  wake.wait_for(lock, stop, period, [] { return false; });
}

}  // namespace

struct AutoUpdater::Core {
  Core(application::IEventService& e, application::INotifies& n, std::shared_ptr<ILogger> l,
       UpdateOptions options, WatchTiming t)
      : events(e),
        notifier(n),
        logger(std::move(l)),
        manager(std::move(options)),
        timing(std::move(t)) {
    if (!timing.Wait) timing.Wait = &WaitWithSystemClock;
  }

  void CheckForUpdates() {
    // The lock is held for the whole check, so a direct call waits for one already running on the
    // watch thread.
    std::lock_guard one_at_a_time(checking);
    logger->LogInformation("Checking for updates...");
    try {
      auto [version, available] = manager.IsUpdateAvailableAsync();
      // Only an installed copy can replace itself; a portable one is told about the release
      // and downloads nothing.
      bool can_update_itself = manager.IsInstalled() && !manager.IsPortable();
      if (can_update_itself) {
        // This path ignores `available` and lets CheckForUpdatesAsync read the feed again and
        // decide; the empty stop token means the watch's stop does not cut the download short.
        HandleUpdateChanged(manager.CheckForUpdatesAsync(), {});
      } else if (available) {
        events.PublishAsync(domain::events::UpdateEvent::Available(version));
        notifier.NotifyAsync("An update to version " + version + " is available.", "");
      }
    } catch (...) {
      std::exception_ptr error = std::current_exception();
      logger->LogError(error, "Problem checking for or applying updates: {exception}",
                       application::DescribeException(error));
    }
  }

  void HandleUpdateChanged(const std::optional<UpdateInfo>& info, std::stop_token stop) {
    application::Effect::Try(
        [&] {
          if (!info) return;
          logger->LogInformation("Found updates, applying...");
          manager.DownloadUpdatesAsync(*info, stop);
          notifier.NotifyAsync("Please relaunch to update to version " +
                                   info->TargetFullRelease.Version.ToString() + ".",
                               "");
        },
        [&](std::exception_ptr error) {
          logger->LogError(error, "Problem checking or applying updates: {exception}",
                           application::DescribeException(error));
        });
  }

  application::IEventService& events;
  application::INotifies& notifier;
  std::shared_ptr<ILogger> logger;
  AppUpdateManager manager;
  WatchTiming timing;
  std::mutex checking;
};

AutoUpdater::AutoUpdater(application::IEventService& events, application::INotifies& notifier,
                         std::shared_ptr<ILogger> logger, UpdateOptions options, WatchTiming timing)
    : core_(std::make_shared<Core>(events, notifier, std::move(logger), std::move(options),
                                   std::move(timing))) {}

std::shared_future<void> AutoUpdater::WatchForUpdates(std::stop_token stop) {
  auto ended = std::make_shared<std::promise<void>>();
  std::shared_future<void> result = ended->get_future().share();
  // Detached, so that a watch asleep between checks never holds up the end of the process.
  std::thread([core = core_, stop = std::move(stop), ended] {
    // Stop is tested before the first check too, so a token already stopped ends the loop at once
    // and readies the future without any check. With the 30-minute default, a check taking 2
    // minutes starts the next one 32 minutes after it began.
    while (!stop.stop_requested()) {
      core->CheckForUpdates();
      if (stop.stop_requested()) break;
      core->timing.Wait(core->timing.Period, stop);
    }
    ended->set_value();
  }).detach();
  return result;
}

void AutoUpdater::CheckForUpdates() { core_->CheckForUpdates(); }

void AutoUpdater::HandleUpdateChanged(const std::optional<UpdateInfo>& info, std::stop_token stop) {
  core_->HandleUpdateChanged(info, std::move(stop));
}

const AppUpdateManager& AutoUpdater::Manager() const { return core_->manager; }

std::optional<std::shared_future<void>> StartUpdateWatch(
    AutoUpdater& updater, const std::function<bool()>& is_auto_update_enabled,
    std::stop_token stop) {
  if (!is_auto_update_enabled()) return std::nullopt;
  return updater.WatchForUpdates(std::move(stop));
}

}  // namespace quillbend::host::update
