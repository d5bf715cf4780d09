// The SQLite store behind IRepo: browsers, profiles, rules, filters and settings rows in one
// database file, every add, update and removal announced on the event bus.
//
// One connection carries every statement of the repository; a lock serialises its use, so a
// statement sequence (an insert and its row id, a change count, a migration's transaction)
// never interleaves with another thread's. Events are published after the lock is released,
// on the calling thread, so handlers may use the repository again.
//
// Until InitAsync has switched to the database file, operations run against an empty
// in-memory placeholder and fail as on a missing table. Operations called while the file's
// migrations run wait for them. Callable from any thread.
#pragma once

#include <SQLiteCpp/Database.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <variant>

#include "application/contracts/i_event_service.h"
#include "application/contracts/i_repo.h"
#include "application/logging/logger.h"
#include "infrastructure/data/sqlite_util.h"

namespace quillbend::infrastructure {

class SqliteRepo final : public application::IRepo,
                         public std::enable_shared_from_this<SqliteRepo> {
 public:
  // How long a statement waits for another connection's lock before failing.
  static constexpr int kBusyTimeoutMs = 30'000;

  SqliteRepo(std::shared_ptr<application::IEventService> events,
             std::shared_ptr<application::ILogger> logger);
  ~SqliteRepo() override;
  SqliteRepo(const SqliteRepo&) = delete;
  SqliteRepo& operator=(const SqliteRepo&) = delete;

  // Opens (creating it and its folder when needed) the database `conn_str` names: a file path
  // or a "file:...?mode=memory" URI. Switches on foreign keys and write-ahead logging, applies
  // the missing migrations (once per process), publishes DbEvent::Ready and waits for its
  // handlers, then completes Initialized. Never throws: a failure is logged ("Failed to
  // initialize database: {exception}") and completes Initialized with the error. A failing
  // Ready handler is logged and the database still becomes ready.
  void InitAsync(const std::string& conn_str);
  // Queues InitAsync on the thread pool and returns at once. The repository must be owned by
  // a std::shared_ptr; it is kept alive until the work ends.
  void StartInit(std::string conn_str);

  std::shared_future<void> Initialized() override { return ready_future_; }

  bool Add(const domain::RulePtr& rule) override;
  void Update(const domain::RulePtr& rule) override;
  bool Remove(const domain::RulePtr& rule) override;
  // A row whose Type is no rule type is logged ("Skipping rule {ruleId}: {error}") and left
  // out; the other rows still serve.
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
  // Stores the browser under its Id: inserted when new, otherwise overwritten in place, so the
  // row keeps its position, profiles and rules.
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

  // One statement or one write transaction each, safe across processes.
  bool ClaimConfig(const domain::Config& config, const std::string& unset_value) override;
  bool AddUnlessPatternStored(const domain::RulePtr& rule) override;
  bool AddIfNoFilters(const std::vector<domain::FilterPtr>& filters) override;

 private:
  // Runs `work` with the current connection under the connection lock.
  template <typename F>
  auto WithDb(F&& work) {
    std::lock_guard lock(db_mutex_);
    return work(*db_);
  }
  void CompleteReady(std::exception_ptr error);
  // Runs `insert` (a rule insert with the rule's six columns bound first) and, when it stored
  // a row, sets the rule's Id and publishes RuleEvent::Added.
  bool InsertRule(const domain::RulePtr& rule, const char* insert);
  // Deletes the row of `table` under `key`; when there was one, publishes Removed(item).
  template <typename Removed, typename T>
  bool RemoveRow(KeyedTable table, const std::variant<int64_t, std::string>& key, const T& item);

  std::shared_ptr<application::IEventService> events_;
  std::shared_ptr<application::ILogger> logger_;
  SqliteUtil util_;

  std::mutex db_mutex_;
  std::shared_ptr<SQLite::Database> db_;  // guarded by db_mutex_

  // The first initialisation migrates; later ones wait for its outcome.
  std::atomic<bool> migrate_gate_{false};
  std::promise<void> migrated_;
  std::shared_future<void> migrated_future_;

  std::atomic<bool> ready_completed_{false};
  std::promise<void> ready_;
  std::shared_future<void> ready_future_;
};

}  // namespace quillbend::infrastructure
