/*
 * Implements the settings tab around a shared Core that the timer, the scheduler's callbacks and
 * the pool tasks reach. Pool tasks hold the Core by shared pointer, timer and span callbacks only
 * by weak pointer. A check runs on the pool, and its answer reaches the view model only by a post
 * through the GUI-thread gate; the destructor disposes the update subscription and then Stop
 * clears the timer and closes the gate.
 */
#include "ui/view_models/settings_view_model.h"

#include <exception>
#include <mutex>
#include <stop_token>

#include "application/services/threads.h"
#include "domain/events/events.h"
#include "ui/gui_thread.h"

namespace quillbend::ui {

using application::ThreadPool;

// What the timer, the scheduler and the pool work share with the view model; they keep it
// alive, and reach the view model only through the gate.
struct SettingsViewModel::Core : std::enable_shared_from_this<Core> {
  std::shared_future<bool> CheckDefaultBrowser() {
    // The promise is shared with the pool task, which fulfils it; a throwing IsDefaultAsync fails
    // the future and leaves IsDefaultBrowser as it was.
    auto done = std::make_shared<std::promise<bool>>();
    std::shared_future<bool> answer = done->get_future().share();
    ThreadPool::Post([self = shared_from_this(), done] {
      try {
        const bool is_default = self->browser_service->IsDefaultAsync();
        // The raw owner pointer is used only inside the gate's post.
        self->gate->Post([vm = self->owner, is_default] { vm->SetIsDefaultBrowser(is_default); });
        done->set_value(is_default);
      } catch (...) {
        done->set_exception(std::current_exception());
      }
    });
    return answer;
  }

  void CheckMoreOften() {
    std::lock_guard lock(mutex);
    // Once Stop has taken the timer, no faster checks start.
    if (!timer) return;
    // Ends the span of an earlier cycle, whose end then leaves the timer alone.
    cancel.request_stop();
    cancel = std::stop_source();
    std::stop_token token = cancel.get_token();
    timer->Change(Duration::zero(), timing.FastCheckPeriod);
    timing.Scheduler->After(timing.FastCheckSpan, token, [weak = weak_from_this(), token] {
      auto self = weak.lock();
      if (!self) return;
      std::lock_guard span_lock(self->mutex);
      // Rechecked under the lock, since a later click or Stop may have run since the callback was
      // scheduled.
      if (token.stop_requested() || !self->timer) return;
      self->timer->Change(Duration::zero(), self->timing.CheckPeriod);
    });
  }

  void StartTimer() {
    // Created outside the lock; the callback holds the Core weakly, so the timer keeps nothing
    // alive.
    std::unique_ptr<ITimer> created = timing.Scheduler->CreateTimer([weak = weak_from_this()] {
      if (auto self = weak.lock()) self->CheckDefaultBrowser();
    });
    std::lock_guard lock(mutex);
    timer = std::move(created);
    // Period zero first, so the first check starts at once.
    timer->Change(Duration::zero(), timing.CheckPeriod);
  }

  void Stop() {
    std::unique_ptr<ITimer> stopped;
    {
      std::lock_guard lock(mutex);
      cancel.request_stop();
      // Moved out under the lock; the timer is destroyed when `stopped` leaves scope, after the
      // gate is closed.
      stopped = std::move(timer);
    }
    gate->Close();
  }

  SettingsViewModel* owner;
  std::shared_ptr<GuiThreadGate> gate;
  std::shared_ptr<application::ISetsDefaultBrowser> browser_service;
  std::shared_ptr<application::IConfig<bool>> auto_update;
  CheckTiming timing;
  // Guards the cancellation source and the timer's schedule.
  std::mutex mutex;
  std::stop_source cancel;
  std::unique_ptr<ITimer> timer;
};

SettingsViewModel::SettingsViewModel(
    application::IEventService& events,
    std::shared_ptr<application::ISetsDefaultBrowser> browser_service,
    std::shared_ptr<ThemeService> theme, std::shared_ptr<application::IConfig<bool>> auto_update,
    CheckTiming timing)
    : core_(std::make_shared<Core>()),
      theme_(std::move(theme)),
      auto_update_(new ConfigValue(auto_update, this)) {
  // A null scheduler in CheckTiming means the system's.
  if (!timing.Scheduler) timing.Scheduler = SystemScheduler::Shared();
  core_->owner = this;
  core_->gate = std::make_shared<GuiThreadGate>(this);
  core_->browser_service = std::move(browser_service);
  core_->auto_update = std::move(auto_update);
  core_->timing = std::move(timing);
  update_available_ = events.Subscribe<domain::events::UpdateEvent::Available>(
      [gate = core_->gate, this](const domain::events::UpdateEvent::Available& e) {
        // Goes through the gate, which the destructor closes once the subscription is disposed.
        gate->Post([this, version = QString::fromStdString(e.Version)] {
          SetIsUpdateAvailable(true);
          SetNextVersion(version);
        });
      });
  core_->StartTimer();
}

SettingsViewModel::~SettingsViewModel() {
  // The subscription goes first, so no new update notice is posted while the core stops.
  update_available_.Dispose();
  core_->Stop();
}

Duration SettingsViewModel::CheckPeriod() const { return core_->timing.CheckPeriod; }

Duration SettingsViewModel::FastCheckPeriod() const { return core_->timing.FastCheckPeriod; }

std::shared_future<bool> SettingsViewModel::CheckDefaultBrowser() {
  return core_->CheckDefaultBrowser();
}

void SettingsViewModel::CheckMoreOften() {
  // Runs on the pool, so the GUI thread never waits on the core's mutex.
  ThreadPool::Post([core = core_] { core->CheckMoreOften(); });
}

void SettingsViewModel::HandleToggleDefaultBrowserClicked() {
  ThreadPool::Post([core = core_] {
    try {
      core->browser_service->ToggleDefaultAsync();
    } catch (...) {
      return;  // the registration steps report their own failures
    }
    // Reached only after a toggle that did not throw.
    core->CheckMoreOften();
  });
}

void SettingsViewModel::HandleToggleAutoUpdateClicked() {
  ThreadPool::Post([core = core_] {
    try {
      // A throwing read or store leaves the stored setting unchanged.
      core->auto_update->SetAsync(!core->auto_update->Value());
    } catch (...) {
      // The setting keeps its stored value.
    }
  });
}

void SettingsViewModel::HandleToggleDarkModeClicked() { theme_->ToggleDarkMode(); }

void SettingsViewModel::SetNextVersion(const QString& value) {
  SetProperty(next_version_, value, "NextVersion", [this] { emit NextVersionChanged(); });
}

void SettingsViewModel::SetIsDefaultBrowser(bool value) {
  SetProperty(is_default_browser_, value, "IsDefaultBrowser",
              [this] { emit IsDefaultBrowserChanged(); });
}

void SettingsViewModel::SetIsUpdateAvailable(bool value) {
  SetProperty(is_update_available_, value, "IsUpdateAvailable",
              [this] { emit IsUpdateAvailableChanged(); });
}

}  // namespace quillbend::ui
