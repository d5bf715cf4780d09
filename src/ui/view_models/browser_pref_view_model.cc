#include "ui/view_models/browser_pref_view_model.h"

#include <atomic>
#include <cstdint>
#include <deque>

#include "application/services/threads.h"
#include "domain/events/events.h"
#include "ui/gui_thread.h"
#include "ui/view_models/coalesced_load.h"
#include "ui/view_models/list_wiring.h"

namespace quillbend::ui {

using application::ThreadPool;
using application::Threads::Main;
namespace events = domain::events;

// What the pool work and the event handlers share with the view model. They change the view
// model only on the GUI thread, and only while it is open (`closed` is read and written there).
//
// A load reads the stored apps on the pool and refills the list later on the GUI thread, while
// the browser events of other threads keep arriving there: an event may come before the refill
// although its change is missing from the read (the refill would drop it), or after the refill
// although its change is in the read (the event would list the app a second time). So every
// event's change is applied as a statement about one Id (listed once, or not listed), and a
// load notes how many changes were applied before it read: those are in its read, since a
// change is stored before it is announced. After its refill the changes applied since then
// are applied again, in their order.
struct BrowserPrefViewModel::Core {
  struct Change {
    std::uint64_t seq;
    bool added;
    domain::BrowserPtr browser;
  };

  template <typename F>
  void OnGui(F f) {
    Main::Invoke([this, &f] {
      if (!closed) f();
    });
  }

  static void Load(const std::shared_ptr<Core>& core) {
    ++core->loads;
    const std::uint64_t mark = core->applied.load();
    std::vector<domain::BrowserPtr> browsers;
    try {
      browsers = core->repo->GetBrowsers();
    } catch (...) {
      --core->loads;
      throw;
    }
    Main::InvokeAsync([core, browsers = std::move(browsers), mark] {
      --core->loads;
      if (core->closed) return;
      std::vector<BrowserPtr> rows;
      rows.reserve(browsers.size());
      for (const domain::BrowserPtr& b : browsers) rows.push_back(NewRow(b));
      core->owner->items_->Reset(rows);
      std::erase_if(core->since, [mark](const Change& c) { return c.seq <= mark; });
      for (const Change& c : core->since) core->Apply(c);
    });
  }

  // On the GUI thread: `browser` was stored (added) or deleted, in that order among changes.
  void OnChange(bool added, const domain::BrowserPtr& browser) {
    Change change{applied.load() + 1, added, browser};
    Apply(change);
    applied.store(change.seq);
    // Kept only while a load may have read before it.
    if (loads.load() > 0) {
      since.push_back(std::move(change));
    } else {
      since.clear();
    }
  }

  // A listed app is not listed again; a new one comes at the top.
  void Apply(const Change& change) {
    auto& items = *owner->items_;
    const QString id = QString::fromStdString(change.browser->Id());
    BrowserPtr row = items.FindIf([&](const ObservableBrowser& r) { return r.Id() == id; });
    if (change.added && !row) {
      items.Insert(0, NewRow(change.browser));
    } else if (!change.added && row) {
      items.Remove(row);
    }
  }

  void AddPrefsBack(const std::vector<domain::RulePtr>& rules) {
    domain::BrowserPtr target;
    OnGui([&] {
      if (BrowserPtr top = owner->items_->First()) target = top->Browser();
    });
    if (!target) {
      // When an Unknown app is stored already this add fails, and the rules go to that one,
      // which has the same id.
      target = domain::Browser::Unknown();
      repo->Add(target);
    }
    const std::string browser_id = target->Id();
    for (const domain::RulePtr& rule : rules) {
      rule->SetBrowserId(browser_id);
      rule->SetProfileId(std::string());  // the old profile belongs to the deleted app
      repo->Update(rule);
    }
  }

  BrowserPrefViewModel* owner;
  std::shared_ptr<application::IRepo> repo;
  std::shared_ptr<application::IEventService> events;
  std::shared_ptr<GuiThreadGate> gate;
  // Loads one after the other, so that their refills reach the list in order.
  std::shared_ptr<CoalescedLoad> loader;
  // Changes applied so far; written on the GUI thread, read by loads before they read.
  std::atomic<std::uint64_t> applied{0};
  // Loads that have noted `applied` and not yet refilled.
  std::atomic<int> loads{0};
  // GUI thread: the changes applied while a load was under way, oldest first.
  std::deque<Change> since;
  bool closed = false;
  std::vector<application::Subscriber> subscriptions;
};

BrowserPrefViewModel::BrowserPtr BrowserPrefViewModel::NewRow(domain::BrowserPtr browser) {
  BrowserPtr row = MakeShared<ObservableBrowser>(std::move(browser));
  row->SetCanSetCommand(false);  // a listed app's command is its identity
  return row;
}

BrowserPrefViewModel::BrowserPrefViewModel(std::shared_ptr<application::IRepo> repo,
                                           std::shared_ptr<application::IEventService> events)
    : core_(std::make_shared<Core>()),
      items_(new ObservableList<ObservableBrowser>(this)),
      selection_(MakeShared<ObservableBrowser>(domain::Browser::Unknown())),
      to_add_(MakeShared<ObservableBrowser>(domain::Browser::Custom())) {
  core_->owner = this;
  core_->repo = std::move(repo);
  core_->events = std::move(events);
  core_->gate = std::make_shared<GuiThreadGate>(this);
  std::weak_ptr<Core> weak = core_;
  core_->loader = std::make_shared<CoalescedLoad>(
      [weak] {
        if (auto core = weak.lock()) Core::Load(core);
      },
      [](std::exception_ptr) {
        // The list keeps its content.
      });
  core_->subscriptions.push_back(core_->events->Subscribe<events::BrowserEvent::Added>(
      [weak](const events::BrowserEvent::Added& e) {
        if (auto core = weak.lock()) core->OnGui([&] { core->OnChange(true, e.Browser); });
      }));
  core_->subscriptions.push_back(core_->events->Subscribe<events::BrowserEvent::Removed>(
      [weak](const events::BrowserEvent::Removed& e) {
        if (auto core = weak.lock()) core->OnGui([&] { core->OnChange(false, e.Browser); });
      }));
  ConnectRows(*items_, this, [this](ObservableBrowser* row) { HandleBrowserChanged(row); });
  OnRowsMoved(*items_, this, [this] {
    emit SelectionIndexChanged();
    UpdateHaveSelection();
  });
  core_->subscriptions.push_back(core_->events->Subscribe<events::DbEvent::Ready>(
      [loader = core_->loader](const events::DbEvent::Ready&) {
        // Only queued: the load needs the GUI thread, which may be the one replaying this.
        loader->Request();
      },
      events::DbEvent::Ready::Instance()));
}

BrowserPrefViewModel::~BrowserPrefViewModel() {
  for (application::Subscriber& s : core_->subscriptions) s.Dispose();
  core_->closed = true;
  core_->gate->Close();
}

void BrowserPrefViewModel::LoadAsync() { core_->loader->Request(); }

void BrowserPrefViewModel::SetSelection(BrowserPtr value) {
  SetProperty(
      selection_, std::move(value), "Selection",
      [this] {
        emit SelectionChanged();
        emit SelectionIndexChanged();
      },
      [this] { UpdateHaveSelection(); });
}

void BrowserPrefViewModel::UpdateHaveSelection() {
  // A selection that is not listed (a load replaced its row, a rescan removed its app) marks no
  // row for delete to act on.
  SetHaveSelection(items_->IndexOf(selection_) >= 0 &&
                   selection_->Type() != domain::BrowserType::Unknown);
}

int BrowserPrefViewModel::SelectionIndex() const { return items_->IndexOf(selection_); }

void BrowserPrefViewModel::SetSelectionObject(QObject* row) { SetSelection(items_->Find(row)); }

void BrowserPrefViewModel::HandleBeginAddClicked() { SetIsAdding(true); }

void BrowserPrefViewModel::HandleCancelAddClicked() { SetIsAdding(false); }

void BrowserPrefViewModel::HandleConfirmAddClicked() {
  SetIsAdding(false);
  to_add_->SetCanSetCommand(false);
  ThreadPool::Post([core = core_, browser = to_add_->Browser()] {
    try {
      core->repo->Add(browser);
    } catch (...) {
      // Nothing stored; the form is cleared all the same.
    }
    core->gate->Post([vm = core->owner] {
      vm->SetToAdd(MakeShared<ObservableBrowser>(domain::Browser::Custom()));
    });
  });
}

void BrowserPrefViewModel::HandleDeleteClicked() {
  BrowserPtr selected = selection_;
  if (!selected || items_->Remove(selected) < 0) return;
  // The deleted row is no longer selected, and the delete button shows it.
  SetSelection(nullptr);
  ThreadPool::Post([core = core_, browser = selected->Browser()] {
    try {
      core->AddPrefsBack(core->repo->GetRules(*browser));
      core->repo->Remove(browser);
    } catch (...) {
      // A failed removal leaves the app stored; the next load lists it again.
    }
  });
}

void BrowserPrefViewModel::AddPrefsBack(const std::vector<domain::RulePtr>& rules) {
  core_->AddPrefsBack(rules);
}

void BrowserPrefViewModel::HandleBrowserChanged(ObservableBrowser* row) {
  try {
    core_->repo->Update(row->Browser());
  } catch (...) {
    // Nobody waits for the write; the next change writes the browser again.
  }
}

void BrowserPrefViewModel::SetToAdd(BrowserPtr value) {
  SetProperty(to_add_, std::move(value), "ToAdd", [this] { emit ToAddChanged(); });
}

void BrowserPrefViewModel::SetHaveSelection(bool value) {
  SetProperty(have_selection_, value, "HaveSelection", [this] { emit HaveSelectionChanged(); });
}

void BrowserPrefViewModel::SetIsAdding(bool value) {
  SetProperty(is_adding_, value, "IsAdding", [this] { emit IsAddingChanged(); });
}

}  // namespace quillbend::ui
