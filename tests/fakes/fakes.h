// Shared test doubles for the routing road: an in-memory repository, a browser launcher, a
// notifier, a desktop and a logger factory. Each records what was called in public members
// (launched_, notices_, calls_, entries) that tests read and set directly.
//
// The doubles are safe to call from several threads; tests read their records after the
// calls under test have returned.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "application/contracts/i_event_service.h"
#include "application/contracts/i_repo.h"
#include "application/contracts/roles/roles.h"
#include "application/logging/logger.h"
#include "fakes/recording_logger.h"

namespace quillbend::fakes {

// An in-memory store. Getters hand out copies, as the real store does, in storage order.
// When given a bus it publishes the Added/Removed/Updated events the contract names.
// Operations named in `failing_` ("GetRules", "Add(Rule)", ...) throw std::runtime_error
// "<name> failed"; every call's name is appended to `calls_`.
class FakeRepo : public application::IRepo {
 public:
  explicit FakeRepo(application::IEventService* events = nullptr);

  // Completes at once unless replaced (a pending or failed future).
  std::shared_future<void> Initialized() override;

  bool Add(const domain::RulePtr& rule) override;
  void Update(const domain::RulePtr& rule) override;
  bool Remove(const domain::RulePtr& rule) override;
  std::vector<domain::RulePtr> GetRules() override;
  std::vector<domain::RulePtr> GetRules(const domain::Browser& browser) override;
  int GetRuleMaxPriority() override;

  void Add(const domain::FilterPtr& filter) override;
  void Update(const domain::FilterPtr& filter) override;
  bool Remove(const domain::FilterPtr& filter) override;
  std::vector<domain::FilterPtr> GetFilters() override;
  int GetFilterMaxPriority() override;

  bool Add(const domain::BrowserPtr& browser) override;
  void Add(const std::vector<domain::BrowserPtr>& browsers) override;
  void Update(const domain::BrowserPtr& browser) override;
  bool Remove(const domain::BrowserPtr& browser) override;
  std::vector<domain::BrowserPtr> GetBrowsers() override;

  void Add(const domain::ProfilePtr& profile) override;
  void Add(const std::vector<domain::ProfilePtr>& profiles) override;
  void Update(const domain::ProfilePtr& profile) override;
  void Update(const std::vector<domain::ProfilePtr>& profiles) override;
  bool Remove(const domain::ProfilePtr& profile) override;
  std::vector<domain::ProfilePtr> GetProfiles() override;

  std::optional<domain::Config> GetConfig(const std::string& id) override;
  void Update(const domain::Config& config) override;
  void InsertConfig(const domain::Config& config) override;

  // Names of the calls made, in order.
  std::vector<std::string> Calls() const;

  // Stored state; tests may fill it directly before the calls under test.
  std::vector<domain::RulePtr> rules_;
  std::vector<domain::FilterPtr> filters_;
  std::vector<domain::BrowserPtr> browsers_;
  std::vector<domain::ProfilePtr> profiles_;
  std::map<std::string, domain::Config> configs_;
  std::set<std::string> failing_;
  std::shared_future<void> initialized_;

 private:
  void Record(const std::string& name);
  template <typename Event, typename Ptr>
  void Publish(const Ptr& object);
  // Overwrites the stored copies with `item`'s id, then publishes Event.
  template <typename Event, typename T>
  void UpdateStored(std::vector<std::shared_ptr<T>>& stored, const std::shared_ptr<T>& item);
  // Erases the stored copies with `item`'s id; publishes Event when there were any.
  template <typename Event, typename T>
  bool RemoveStored(std::vector<std::shared_ptr<T>>& stored, const std::shared_ptr<T>& item);

  application::IEventService* events_;
  mutable std::recursive_mutex mutex_;
  std::vector<std::string> calls_;
  int next_rule_id_ = 1;
  int next_filter_id_ = 1;
};

struct Launch {
  std::string browser_name;
  std::string browser_command;
  std::string url;
  std::optional<std::string> profile_id;  // nothing when launched without a profile
  bool operator==(const Launch&) const = default;
};

// Answers the launches with `results_`, one per call in order, then `default_result_`.
class FakeBrowserLauncher : public application::ILaunchesBrowsers {
 public:
  bool Launch(const domain::Browser& browser, const std::string& url,
              const domain::Profile* profile) override;
  // Answers as Launch does and keeps `on_early_failure` of each started browser, for a test to
  // play a browser that fails after it started. Each started browser's watch ends as
  // `watch_results_` say, one per start in order, then as a browser that runs on: one that
  // fails calls its `on_early_failure` when it is first awaited.
  application::BrowserStart Start(const domain::Browser& browser, const std::string& url,
                                  const domain::Profile* profile,
                                  std::function<void()> on_early_failure) override;
  void WaitForStarts() override;

  std::vector<fakes::Launch> launched_;
  std::vector<std::function<void()>> early_failures_;
  std::deque<bool> watch_results_;
  // "start <url>" for each Start, "watch <url>" when its watch is first awaited, in order.
  std::vector<std::string> events_;
  int waits_ = 0;
  std::deque<bool> results_;
  bool default_result_ = true;

 private:
  std::mutex mutex_;
};

struct Notice {
  std::string title;
  std::string message;
  bool operator==(const Notice&) const = default;
};

// Records the notices; throws std::runtime_error when `fail_` is set.
class FakeNotifier : public application::INotifies {
 public:
  void NotifyAsync(const std::string& title, const std::string& message) override;

  std::vector<Notice> notices_;
  bool fail_ = false;

 private:
  std::mutex mutex_;
};

class FakeDesktop : public application::IDesktopService {
 public:
  explicit FakeDesktop(std::string title = "") : title_(std::move(title)) {}
  std::string GetActiveApp() override;

  std::string title_;
  std::atomic<int> calls_{0};
};

// Every logger it creates records into the factory's one RecordingLogger, with its category.
class FakeLoggerFactory : public application::ILoggerFactory {
 public:
  std::shared_ptr<application::ILogger> CreateLogger(std::string_view category) override {
    return log_.ForCategory(std::string(category));
  }

  std::vector<LogEntry> Entries() const { return log_.Entries(); }
  // The rendered texts, in order; with a level, only the entries of that level.
  std::vector<std::string> Lines() const { return log_.Lines(); }
  std::vector<std::string> Lines(application::LogLevel level) const { return log_.Lines(level); }

 private:
  RecordingLogger log_;
};

}  // namespace quillbend::fakes
