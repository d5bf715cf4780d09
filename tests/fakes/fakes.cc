#include "fakes/fakes.h"

#include <algorithm>
#include <stdexcept>

#include "domain/events/events.h"

namespace quillbend::fakes {

using domain::BrowserPtr;
using domain::FilterPtr;
using domain::ProfilePtr;
using domain::RulePtr;
namespace ev = domain::events;

namespace {

template <typename T>
std::vector<std::shared_ptr<T>> Copies(const std::vector<std::shared_ptr<T>>& stored) {
  std::vector<std::shared_ptr<T>> out;
  out.reserve(stored.size());
  for (const auto& item : stored) out.push_back(std::make_shared<T>(*item));
  return out;
}

// The highest priority stored, 0 when there is nothing.
template <typename T>
int MaxPriority(const std::vector<std::shared_ptr<T>>& stored) {
  int max = 0;
  for (size_t i = 0; i < stored.size(); ++i) {
    max = i == 0 ? stored[i]->Priority() : std::max(max, stored[i]->Priority());
  }
  return max;
}

std::shared_future<void> Ready() {
  std::promise<void> done;
  done.set_value();
  return done.get_future().share();
}

}  // namespace

FakeRepo::FakeRepo(application::IEventService* events) : initialized_(Ready()), events_(events) {}

void FakeRepo::Record(const std::string& name) {
  std::lock_guard lock(mutex_);
  calls_.push_back(name);
  if (failing_.count(name)) throw std::runtime_error(name + " failed");
}

std::vector<std::string> FakeRepo::Calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

template <typename Event, typename Ptr>
void FakeRepo::Publish(const Ptr& object) {
  if (events_) events_->PublishAsync(Event(object));
}

template <typename Event, typename T>
void FakeRepo::UpdateStored(std::vector<std::shared_ptr<T>>& stored,
                            const std::shared_ptr<T>& item) {
  {
    std::lock_guard lock(mutex_);
    const auto id = item->Id();
    for (auto& s : stored) {
      if (s->Id() == id) *s = *item;
    }
  }
  Publish<Event>(item);
}

template <typename Event, typename T>
bool FakeRepo::RemoveStored(std::vector<std::shared_ptr<T>>& stored,
                            const std::shared_ptr<T>& item) {
  size_t removed;
  {
    std::lock_guard lock(mutex_);
    const auto id = item->Id();
    removed = std::erase_if(stored, [&](const std::shared_ptr<T>& s) { return s->Id() == id; });
  }
  if (removed) Publish<Event>(item);
  return removed > 0;
}

std::shared_future<void> FakeRepo::Initialized() {
  Record("Initialized");
  std::lock_guard lock(mutex_);
  return initialized_;
}

bool FakeRepo::Add(const RulePtr& rule) {
  Record("Add(Rule)");
  {
    std::lock_guard lock(mutex_);
    rule->SetId(next_rule_id_++);
    rules_.push_back(std::make_shared<domain::Rule>(*rule));
  }
  Publish<ev::RuleEvent::Added>(rule);
  return true;
}

void FakeRepo::Update(const RulePtr& rule) {
  Record("Update(Rule)");
  UpdateStored<ev::RuleEvent::Updated>(rules_, rule);
}

bool FakeRepo::Remove(const RulePtr& rule) {
  Record("Remove(Rule)");
  return RemoveStored<ev::RuleEvent::Removed>(rules_, rule);
}

std::vector<RulePtr> FakeRepo::GetRules() {
  Record("GetRules");
  std::lock_guard lock(mutex_);
  return Copies(rules_);
}

std::vector<RulePtr> FakeRepo::GetRules(const domain::Browser& browser) {
  Record("GetRules(Browser)");
  std::lock_guard lock(mutex_);
  std::vector<RulePtr> out;
  for (const auto& r : rules_) {
    if (r->BrowserId() == browser.Id()) out.push_back(std::make_shared<domain::Rule>(*r));
  }
  std::stable_sort(out.begin(), out.end(), [](const RulePtr& a, const RulePtr& b) {
    return a->Priority() > b->Priority();
  });
  return out;
}

int FakeRepo::GetRuleMaxPriority() {
  Record("GetRuleMaxPriority");
  std::lock_guard lock(mutex_);
  return MaxPriority(rules_);
}

void FakeRepo::Add(const FilterPtr& filter) {
  Record("Add(Filter)");
  {
    std::lock_guard lock(mutex_);
    filter->SetId(next_filter_id_++);
    filters_.push_back(std::make_shared<domain::Filter>(*filter));
  }
  Publish<ev::FilterEvent::Added>(filter);
}

void FakeRepo::Update(const FilterPtr& filter) {
  Record("Update(Filter)");
  UpdateStored<ev::FilterEvent::Updated>(filters_, filter);
}

bool FakeRepo::Remove(const FilterPtr& filter) {
  Record("Remove(Filter)");
  return RemoveStored<ev::FilterEvent::Removed>(filters_, filter);
}

std::vector<FilterPtr> FakeRepo::GetFilters() {
  Record("GetFilters");
  std::lock_guard lock(mutex_);
  return Copies(filters_);
}

int FakeRepo::GetFilterMaxPriority() {
  Record("GetFilterMaxPriority");
  std::lock_guard lock(mutex_);
  return MaxPriority(filters_);
}

bool FakeRepo::Add(const BrowserPtr& browser) {
  Record("Add(Browser)");
  {
    std::lock_guard lock(mutex_);
    const std::string id = browser->Id();
    for (const auto& b : browsers_) {
      if (b->Id() == id) return false;
    }
    browsers_.push_back(std::make_shared<domain::Browser>(*browser));
  }
  Publish<ev::BrowserEvent::Added>(browser);
  return true;
}

void FakeRepo::Add(const std::vector<BrowserPtr>& browsers) {
  for (const auto& b : browsers) Add(b);
}

void FakeRepo::Update(const BrowserPtr& browser) {
  Record("Update(Browser)");
  UpdateStored<ev::BrowserEvent::Updated>(browsers_, browser);
}

bool FakeRepo::Remove(const BrowserPtr& browser) {
  Record("Remove(Browser)");
  return RemoveStored<ev::BrowserEvent::Removed>(browsers_, browser);
}

std::vector<BrowserPtr> FakeRepo::GetBrowsers() {
  Record("GetBrowsers");
  std::lock_guard lock(mutex_);
  return Copies(browsers_);
}

void FakeRepo::Add(const ProfilePtr& profile) {
  Record("Add(Profile)");
  {
    std::lock_guard lock(mutex_);
    profiles_.push_back(std::make_shared<domain::Profile>(*profile));
  }
  Publish<ev::ProfileEvent::Added>(profile);
}

void FakeRepo::Add(const std::vector<ProfilePtr>& profiles) {
  for (const auto& p : profiles) Add(p);
}

void FakeRepo::Update(const ProfilePtr& profile) {
  Record("Update(Profile)");
  UpdateStored<ev::ProfileEvent::Updated>(profiles_, profile);
}

void FakeRepo::Update(const std::vector<ProfilePtr>& profiles) {
  for (const auto& p : profiles) Update(p);
}

bool FakeRepo::Remove(const ProfilePtr& profile) {
  Record("Remove(Profile)");
  return RemoveStored<ev::ProfileEvent::Removed>(profiles_, profile);
}

std::vector<ProfilePtr> FakeRepo::GetProfiles() {
  Record("GetProfiles");
  std::lock_guard lock(mutex_);
  std::vector<ProfilePtr> out = Copies(profiles_);
  for (auto& p : out) p->SetBrowser(nullptr);  // the store does not link owners
  return out;
}

std::optional<domain::Config> FakeRepo::GetConfig(const std::string& id) {
  Record("GetConfig");
  std::lock_guard lock(mutex_);
  auto it = configs_.find(id);
  if (it == configs_.end()) return std::nullopt;
  return it->second;
}

void FakeRepo::Update(const domain::Config& config) {
  Record("Update(Config)");
  std::lock_guard lock(mutex_);
  configs_[config.Id] = config;
}

void FakeRepo::InsertConfig(const domain::Config& config) {
  Record("InsertConfig");
  std::lock_guard lock(mutex_);
  configs_[config.Id] = config;
}

bool FakeBrowserLauncher::Launch(const domain::Browser& browser, const std::string& url,
                                 const domain::Profile* profile) {
  std::lock_guard lock(mutex_);
  launched_.push_back({browser.CosmeticName(), browser.Command(), url,
                       profile ? std::optional<std::string>(profile->Id()) : std::nullopt});
  if (results_.empty()) return default_result_;
  bool result = results_.front();
  results_.pop_front();
  return result;
}

application::BrowserStart FakeBrowserLauncher::Start(const domain::Browser& browser,
                                                     const std::string& url,
                                                     const domain::Profile* profile,
                                                     std::function<void()> on_early_failure) {
  const bool started = Launch(browser, url, profile);
  std::lock_guard lock(mutex_);
  events_.push_back("start " + url);
  if (!started) return {};
  early_failures_.push_back(on_early_failure);
  bool runs_on = true;
  if (!watch_results_.empty()) {
    runs_on = watch_results_.front();
    watch_results_.pop_front();
  }
  auto awaited = std::make_shared<bool>(false);
  return {true, [this, url, runs_on, awaited, on_early_failure = std::move(on_early_failure)] {
            std::lock_guard watch_lock(mutex_);
            if (!*awaited) {
              *awaited = true;
              events_.push_back("watch " + url);
              if (!runs_on && on_early_failure) on_early_failure();
            }
            return runs_on;
          }};
}

void FakeBrowserLauncher::WaitForStarts() {
  std::lock_guard lock(mutex_);
  ++waits_;
}

void FakeNotifier::NotifyAsync(const std::string& title, const std::string& message) {
  std::lock_guard lock(mutex_);
  if (fail_) throw std::runtime_error("notice failed");
  notices_.push_back({title, message});
}

std::string FakeDesktop::GetActiveApp() {
  ++calls_;
  return title_;
}

}  // namespace quillbend::fakes
