#include "ui/view_models/main_view_model.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "application/services/threads.h"
#include "domain/events/events.h"
#include "ui/gui_thread.h"
#include "ui/view_models/coalesced_load.h"
#include "ui/view_models/settings_view_model.h"

namespace quillbend::ui {

using application::ThreadPool;
namespace events = domain::events;

// What the matches and the event handlers share with the view model; they keep it alive and
// reach the view model only through the gate.
struct MainViewModel::Core : std::enable_shared_from_this<Core> {
  void Match(std::string text) {
    const std::uint64_t ticket = ++latest_match;
    ThreadPool::Post([self = shared_from_this(), text = std::move(text), ticket] {
      self->MatchHere(text, ticket, /*announce=*/true);
    });
  }

  // Matches `text` as a launch of it would be matched, on the calling thread, and shows its
  // browser unless a later match has started. Only an announced match moves the rules tab's
  // selection.
  void MatchHere(const std::string& text, std::uint64_t ticket, bool announce) {
    domain::BrowserPtr browser;
    try {
      browser = launcher->MatchAsLaunched(text, announce).Browser;
    } catch (...) {
      return;  // the browser shown stays
    }
    if (!browser) return;
    gate->Post([self = shared_from_this(), browser, ticket] {
      // Checked on the GUI thread, where the results land one after the other.
      if (ticket == self->latest_match) self->owner->SetBrowserToLaunch(browser);
    });
  }

  std::string Text() {
    std::lock_guard lock(mutex);
    return launch_url;
  }
  void SetText(std::string value) {
    std::lock_guard lock(mutex);
    launch_url = std::move(value);
  }

  MainViewModel* owner;
  std::shared_ptr<GuiThreadGate> gate;
  std::shared_ptr<application::IEventService> events;
  std::shared_ptr<application::ISyncsSystem> sync;
  std::shared_ptr<application::ILaunchesUrls> launcher;
  std::atomic<std::uint64_t> latest_match{0};
  std::mutex mutex;
  std::string launch_url;  // for the threads that publish rule events
  // The re-matches after rule changes: a burst of changes (a swap writes two rules) costs one
  // or two matches of the text as it is when they run.
  std::shared_ptr<CoalescedLoad> rematches;
  std::vector<application::Subscriber> subscriptions;
};

MainViewModel::MainViewModel(std::shared_ptr<application::IEventService> events,
                             std::shared_ptr<application::ISyncsSystem> sync,
                             std::shared_ptr<application::ILaunchesUrls> launcher,
                             std::shared_ptr<ui::SettingsViewModel> settings,
                             std::shared_ptr<ViewModelBase> browser_prefs,
                             std::shared_ptr<ViewModelBase> rules,
                             std::shared_ptr<ViewModelBase> filters)
    : core_(std::make_shared<Core>()),
      settings_(std::move(settings)),
      browser_prefs_(std::move(browser_prefs)),
      rules_(std::move(rules)),
      filters_(std::move(filters)),
      browser_to_launch_(domain::Browser::Unknown()) {
  core_->owner = this;
  core_->gate = std::make_shared<GuiThreadGate>(this);
  core_->events = std::move(events);
  core_->sync = std::move(sync);
  core_->launcher = std::move(launcher);
}

MainViewModel::~MainViewModel() {
  for (application::Subscriber& s : core_->subscriptions) s.Dispose();
  core_->gate->Close();
}

void MainViewModel::WireEvents() {
  std::weak_ptr<Core> weak = core_;
  auto& subs = core_->subscriptions;
  subs.push_back(core_->events->Subscribe<events::UpdateEvent::Available>(
      [weak](const events::UpdateEvent::Available&) {
        if (auto core = weak.lock()) {
          core->gate->Post([vm = core->owner] { vm->SetIsUpdateAvailable(true); });
        }
      }));
  core_->rematches = std::make_shared<CoalescedLoad>(
      [weak] {
        auto core = weak.lock();
        if (!core) return;
        // The ticket first: text typed after it starts a later match, which wins.
        const std::uint64_t ticket = ++core->latest_match;
        // Not announced: the row the user is editing stays selected.
        core->MatchHere(core->Text(), ticket, /*announce=*/false);
      },
      [](std::exception_ptr) {
        // MatchHere keeps the browser shown on a failure; nothing else can fail.
      });
  auto rematch = [rematches = core_->rematches] { rematches->Request(); };
  subs.push_back(core_->events->Subscribe<events::RuleEvent::Added>(rematch));
  subs.push_back(core_->events->Subscribe<events::RuleEvent::Updated>(rematch));
  subs.push_back(core_->events->Subscribe<events::RuleEvent::Removed>(rematch));
  // The filters decide what a launch matches as well.
  subs.push_back(core_->events->Subscribe<events::FilterEvent::Added>(rematch));
  subs.push_back(core_->events->Subscribe<events::FilterEvent::Updated>(rematch));
  subs.push_back(core_->events->Subscribe<events::FilterEvent::Removed>(rematch));
}

void MainViewModel::SetLaunchUrl(const QString& value) {
  SetProperty(
      launch_url_, value, "LaunchUrl", [this] { emit LaunchUrlChanged(); },
      [this] { OnLaunchUrlChanged(launch_url_); });
}

void MainViewModel::OnLaunchUrlChanged(const QString& text) {
  core_->SetText(text.toStdString());
  core_->Match(text.toStdString());
}

BrowserSummary MainViewModel::BrowserToLaunchSummary() const {
  return BrowserSummary{QString::fromStdString(browser_to_launch_->Id()),
                        QString::fromStdString(browser_to_launch_->CosmeticName()),
                        QString::fromStdString(browser_to_launch_->Command())};
}

QObject* MainViewModel::SettingsObject() const { return settings_.get(); }

void MainViewModel::HandleLaunchClicked() {
  // Opening waits for the started browser, so it gets a thread of its own.
  std::thread([launcher = core_->launcher, url = launch_url_.toStdString()] {
    try {
      launcher->LaunchAsync({url});
    } catch (...) {
      // The launcher reports its own failures.
    }
  }).detach();
}

void MainViewModel::HandleRefreshClicked() {
  ThreadPool::Post([sync = core_->sync] {
    try {
      sync->SyncWithSystem();
    } catch (...) {
      // The sync reports its own failures.
    }
  });
}

void MainViewModel::SetBrowserToLaunch(domain::BrowserPtr value) {
  SetProperty(browser_to_launch_, std::move(value), "BrowserToLaunch",
              [this] { emit BrowserToLaunchChanged(); });
}

void MainViewModel::SetIsUpdateAvailable(bool value) {
  SetProperty(is_update_available_, value, "IsUpdateAvailable",
              [this] { emit IsUpdateAvailableChanged(); });
}

}  // namespace quillbend::ui
