#include "infrastructure/data/sqlite_repo.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <utility>

#include "application/effect.h"
#include "application/env.h"
#include "application/services/threads.h"
#include "domain/events/events.h"
#include "infrastructure/data/entities.h"
#include "infrastructure/data/migrations.h"
#include "domain/utf8_path.h"

namespace quillbend::infrastructure {
namespace {

namespace events = domain::events;
using application::DescribeException;

constexpr const char* kInsertRule =
    R"(INSERT INTO "Rule" ("Priority", "Pattern", "PatternType", "Type", "BrowserId", "ProfileId") )"
    R"(VALUES (?, ?, ?, ?, ?, ?))";
constexpr const char* kUpdateRule =
    R"(UPDATE "Rule" SET "Priority" = ?, "Pattern" = ?, "PatternType" = ?, "Type" = ?, )"
    R"("BrowserId" = ?, "ProfileId" = ? WHERE "Id" = ?)";
constexpr const char* kInsertFilter =
    R"(INSERT INTO "Filter" ("Priority", "IsEnabled", "Name", "Pattern", "PatternType", )"
    R"("Template") VALUES (?, ?, ?, ?, ?, ?))";
constexpr const char* kReplaceFilter =
    R"(INSERT OR REPLACE INTO "Filter" ("Id", "Priority", "IsEnabled", "Name", "Pattern", )"
    R"("PatternType", "Template") VALUES (?, ?, ?, ?, ?, ?, ?))";
// A browser that is already stored is left alone; Add answers false for it.
constexpr const char* kInsertBrowser =
    R"(INSERT INTO "Browser" ("Id", "CosmeticName", "Type", "Command") VALUES (?, ?, ?, ?) )"
    R"(ON CONFLICT DO NOTHING)";
// In place, so the row keeps its row id (its position) and its profiles.
constexpr const char* kUpsertBrowser =
    R"(INSERT INTO "Browser" ("Id", "CosmeticName", "Type", "Command") VALUES (?, ?, ?, ?) )"
    R"(ON CONFLICT("Id") DO UPDATE SET "CosmeticName" = excluded."CosmeticName", )"
    R"("Type" = excluded."Type", "Command" = excluded."Command")";
// A profile that another process stored meanwhile is left alone, as a browser is.
constexpr const char* kInsertProfile =
    R"(INSERT INTO "Profile" ("Id", "Name", "CosmeticName", "BrowserId") VALUES (?, ?, ?, ?) )"
    R"(ON CONFLICT DO NOTHING)";
constexpr const char* kUpdateProfile =
    R"(UPDATE "Profile" SET "Name" = ?, "CosmeticName" = ?, "BrowserId" = ? WHERE "Id" = ?)";
constexpr const char* kSelectProfiles =
    R"(SELECT "Id", "Name", "CosmeticName", "BrowserId" FROM "Profile")";
constexpr const char* kSelectConfig =
    R"(SELECT "Id", "Value", "Type" FROM "Config" WHERE "Id" = ? LIMIT 1)";
constexpr const char* kReplaceConfig =
    R"(INSERT OR REPLACE INTO "Config" ("Id", "Value", "Type") VALUES (?, ?, ?))";
constexpr const char* kClaimConfig =
    R"(INSERT INTO "Config" ("Id", "Value", "Type") VALUES (?, ?, ?) )"
    R"(ON CONFLICT("Id") DO UPDATE SET "Value" = excluded."Value", "Type" = excluded."Type" )"
    R"(WHERE "Config"."Value" = ?)";
constexpr const char* kInsertRuleUnlessPattern =
    R"(INSERT INTO "Rule" ("Priority", "Pattern", "PatternType", "Type", "BrowserId", "ProfileId") )"
    R"(SELECT ?, ?, ?, ?, ?, ? WHERE NOT EXISTS (SELECT 1 FROM "Rule" WHERE "Pattern" = ?))";

void BindOptional(SQLite::Statement& statement, int index, const std::optional<std::string>& v) {
  if (v) {
    statement.bind(index, *v);
  } else {
    statement.bind(index);
  }
}

template <typename Row>
std::vector<Row> ReadAll(SQLite::Database& db, const std::string& query,
                         const std::optional<std::string>& key = std::nullopt) {
  SQLite::Statement statement(db, query);
  if (key) statement.bind(1, *key);
  std::vector<Row> rows;
  while (statement.executeStep()) rows.push_back(Row::Read(statement));
  return rows;
}

// A rule row that does not read (its Type is no rule type): its id and why.
struct UnreadableRule {
  int id = 0;
  std::string error;
};

// The rule rows of `query`, leaving out (and listing in `unreadable`) those that do not read,
// so that one damaged row never keeps the others from use.
std::vector<entities::Rule> ReadRules(SQLite::Database& db, const std::string& query,
                                      std::vector<UnreadableRule>& unreadable,
                                      const std::optional<std::string>& key = std::nullopt) {
  SQLite::Statement statement(db, query);
  if (key) statement.bind(1, *key);
  std::vector<entities::Rule> rows;
  while (statement.executeStep()) {
    try {
      rows.push_back(entities::Rule::Read(statement));
    } catch (const SQLite::Exception&) {
      throw;  // the database's own failure, not a damaged row
    } catch (const std::runtime_error& error) {
      unreadable.push_back({statement.getColumn(0).getInt(), error.what()});
    }
  }
  return rows;
}

void LogUnreadable(application::ILogger& logger, const std::vector<UnreadableRule>& unreadable) {
  for (const UnreadableRule& rule : unreadable) {
    logger.LogError("Skipping rule {ruleId}: {error}", std::to_string(rule.id), rule.error);
  }
}

// The rows as domain objects, in the same order.
template <typename Row>
auto AsDomain(const std::vector<Row>& rows) {
  std::vector<decltype(Row::AsDomain(std::declval<const Row&>()))> items;
  items.reserve(rows.size());
  for (const Row& row : rows) items.push_back(Row::AsDomain(row));
  return items;
}

int MaxPriority(SQLite::Database& db, const char* query) {
  SQLite::Statement statement(db, query);
  return statement.executeStep() ? statement.getColumn(0).getInt() : 0;
}

// Switching a new database to write-ahead logging needs the exclusive lock, and the engine
// answers "busy" at once, without its busy handler, when another connection holds a shared
// lock meanwhile (as a second process starting on the same new file does). Retries until the
// busy timeout has passed.
void SwitchToWriteAheadLog(SQLite::Database& db) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(SqliteRepo::kBusyTimeoutMs);
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    try {
      db.execAndGet("PRAGMA journal_mode = WAL;");
      return;
    } catch (const SQLite::Exception& e) {
      const int code = e.getErrorCode() & 0xff;
      if ((code != SQLITE_BUSY && code != SQLITE_LOCKED) ||
          std::chrono::steady_clock::now() >= deadline) {
        throw;
      }
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

int TraceStatement(unsigned type, void* context, void* statement, void*) {
  if (type != SQLITE_TRACE_STMT) return 0;
  char* expanded = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement));
  if (expanded) {
    static_cast<application::ILogger*>(context)->LogDebug("SQLite trace: {trace}",
                                                          std::string(expanded));
    sqlite3_free(expanded);
  }
  return 0;
}

}  // namespace

template <typename Removed, typename T>
bool SqliteRepo::RemoveRow(KeyedTable table, const std::variant<int64_t, std::string>& key,
                           const T& item) {
  const bool removed =
      WithDb([&](SQLite::Database& db) { return util_.RemoveAsync(db, table, key); });
  if (removed) events_->PublishAsync(Removed(item));
  return removed;
}

SqliteRepo::SqliteRepo(std::shared_ptr<application::IEventService> events,
                       std::shared_ptr<application::ILogger> logger)
    : events_(std::move(events)),
      logger_(std::move(logger)),
      util_(logger_),
      db_(std::make_shared<SQLite::Database>(":memory:",
                                             SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE)),
      migrated_future_(migrated_.get_future().share()),
      ready_future_(ready_.get_future().share()) {}

SqliteRepo::~SqliteRepo() = default;

void SqliteRepo::StartInit(std::string conn_str) {
  application::ThreadPool::Post(
      [self = shared_from_this(), conn_str = std::move(conn_str)] { self->InitAsync(conn_str); });
}

void SqliteRepo::InitAsync(const std::string& conn_str) {
  logger_->LogInformation("Initializing database at {connStr}", conn_str);
  try {
    if (conn_str.find("mode=memory") == std::string::npos) {
      const std::filesystem::path full = std::filesystem::absolute(domain::Utf8Path(conn_str));
      std::filesystem::create_directories(full.has_parent_path() ? full.parent_path() : full);
    }
    int flags = SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_FULLMUTEX;
    if (conn_str.starts_with("file:")) flags |= SQLite::OPEN_URI;
    auto db = std::make_shared<SQLite::Database>(conn_str, flags, kBusyTimeoutMs);
    db->exec("PRAGMA foreign_keys = ON;");
    SwitchToWriteAheadLog(*db);
    if (application::Env::IsDebug()) {
      sqlite3_trace_v2(db->getHandle(), SQLITE_TRACE_STMT, &TraceStatement, logger_.get());
    }

    {
      // Held while migrating: statements of other threads wait for the migrated schema.
      std::lock_guard lock(db_mutex_);
      db_ = db;
      if (!migrate_gate_.exchange(true)) {
        try {
          migrations::Migration::MigrateAsync(*db);
          migrated_.set_value();
        } catch (...) {
          migrated_.set_exception(std::current_exception());
        }
      }
    }
    migrated_future_.get();

    try {
      events_->PublishAsync(
          static_cast<const events::IReplayEvent&>(events::DbEvent::Ready::Instance()));
    } catch (...) {
      // The database itself is sound; one subscriber's failure must not keep it from use.
      const std::exception_ptr error = std::current_exception();
      logger_->LogError(error, "Failed to initialize database: {exception}",
                        DescribeException(error));
    }
    CompleteReady(nullptr);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    logger_->LogError(error, "Failed to initialize database: {exception}",
                      DescribeException(error));
    CompleteReady(error);
  }
}

void SqliteRepo::CompleteReady(std::exception_ptr error) {
  if (ready_completed_.exchange(true)) return;
  if (error) {
    ready_.set_exception(error);
  } else {
    ready_.set_value();
  }
}

// Rules.

bool SqliteRepo::Add(const domain::RulePtr& rule) { return InsertRule(rule, kInsertRule); }

bool SqliteRepo::AddUnlessPatternStored(const domain::RulePtr& rule) {
  return InsertRule(rule, kInsertRuleUnlessPattern);
}

bool SqliteRepo::InsertRule(const domain::RulePtr& rule, const char* insert) {
  const entities::Rule row = entities::Rule::FromDomain(*rule);
  const int64_t id = WithDb([&](SQLite::Database& db) {
    return util_.InsertAsync(db, [&](SQLite::Database& d) {
      SQLite::Statement statement(d, insert);
      // The unless-pattern insert compares its own pattern, bound once more.
      if (statement.getBindParameterCount() == 7) statement.bind(7, row.Pattern);
      statement.bind(1, row.Priority);
      statement.bind(2, row.Pattern);
      statement.bind(3, row.PatternType);
      statement.bind(4, static_cast<int>(row.Type));
      BindOptional(statement, 5, row.BrowserId);
      BindOptional(statement, 6, row.ProfileId);
      return statement.exec() == 1;
    });
  });
  if (id == -1) return false;
  rule->SetId(static_cast<int>(id));
  events_->PublishAsync(events::RuleEvent::Added(rule));
  return true;
}

void SqliteRepo::Update(const domain::RulePtr& rule) {
  const entities::Rule row = entities::Rule::FromDomain(*rule);
  const int changed = WithDb([&](SQLite::Database& db) {
    SQLite::Statement statement(db, kUpdateRule);
    statement.bind(1, row.Priority);
    statement.bind(2, row.Pattern);
    statement.bind(3, row.PatternType);
    statement.bind(4, row.Type == domain::RuleType::App ? "App" : "Url");
    BindOptional(statement, 5, row.BrowserId);
    BindOptional(statement, 6, row.ProfileId);
    statement.bind(7, row.Id);
    return statement.exec();
  });
  if (changed == 1) events_->PublishAsync(events::RuleEvent::Updated(rule));
}

bool SqliteRepo::Remove(const domain::RulePtr& rule) {
  return RemoveRow<events::RuleEvent::Removed>(KeyedTable::Rule, int64_t{rule->Id()}, rule);
}

std::vector<domain::RulePtr> SqliteRepo::GetRules() {
  std::vector<UnreadableRule> unreadable;
  auto rules = AsDomain(WithDb([&](SQLite::Database& db) {
    return ReadRules(db, "SELECT " + std::string(entities::Rule::kColumns) + R"( FROM "Rule")",
                     unreadable);
  }));
  LogUnreadable(*logger_, unreadable);
  return rules;
}

std::vector<domain::RulePtr> SqliteRepo::GetRules(const domain::Browser& browser) {
  std::vector<UnreadableRule> unreadable;
  auto rules = AsDomain(WithDb([&](SQLite::Database& db) {
    return ReadRules(db,
                     "SELECT " + std::string(entities::Rule::kColumns) +
                         R"( FROM "Rule" WHERE "BrowserId" = ? ORDER BY "Priority" DESC)",
                     unreadable, browser.Id());
  }));
  LogUnreadable(*logger_, unreadable);
  return rules;
}

int SqliteRepo::GetRuleMaxPriority() {
  return WithDb([](SQLite::Database& db) {
    return MaxPriority(db, R"(SELECT "Priority" FROM "Rule" ORDER BY "Priority" DESC LIMIT 1)");
  });
}

// Filters.

namespace {

bool InsertFilterRow(SQLite::Database& db, const entities::Filter& row) {
  SQLite::Statement statement(db, kInsertFilter);
  statement.bind(1, row.Priority);
  statement.bind(2, row.IsEnabled ? 1 : 0);
  statement.bind(3, row.Name);
  statement.bind(4, row.Pattern);
  statement.bind(5, row.PatternType);
  statement.bind(6, row.Template);
  return statement.exec() == 1;
}

}  // namespace

void SqliteRepo::Add(const domain::FilterPtr& filter) {
  const entities::Filter row = entities::Filter::FromDomain(*filter);
  const int64_t id = WithDb([&](SQLite::Database& db) {
    return util_.InsertAsync(db, [&](SQLite::Database& d) { return InsertFilterRow(d, row); });
  });
  if (id == -1) return;
  filter->SetId(static_cast<int>(id));
  events_->PublishAsync(events::FilterEvent::Added(filter));
}

bool SqliteRepo::AddIfNoFilters(const std::vector<domain::FilterPtr>& filters) {
  std::vector<int64_t> ids;
  const bool added = WithDb([&](SQLite::Database& db) {
    // Taking the write lock first makes the look and the inserts one step for every process.
    SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
    SQLite::Statement any(db, R"(SELECT 1 FROM "Filter" LIMIT 1)");
    if (any.executeStep()) return false;
    for (const domain::FilterPtr& filter : filters) {
      if (!InsertFilterRow(db, entities::Filter::FromDomain(*filter))) {
        throw std::runtime_error("A filter was not stored");
      }
      ids.push_back(db.getLastInsertRowid());
    }
    transaction.commit();
    return true;
  });
  if (!added) return false;
  for (std::size_t i = 0; i < filters.size(); ++i) {
    filters[i]->SetId(static_cast<int>(ids[i]));
    events_->PublishAsync(events::FilterEvent::Added(filters[i]));
  }
  return true;
}

void SqliteRepo::Update(const domain::FilterPtr& filter) {
  const entities::Filter row = entities::Filter::FromDomain(*filter);
  WithDb([&](SQLite::Database& db) {
    SQLite::Statement statement(db, kReplaceFilter);
    statement.bind(1, row.Id);
    statement.bind(2, row.Priority);
    statement.bind(3, row.IsEnabled ? 1 : 0);
    statement.bind(4, row.Name);
    statement.bind(5, row.Pattern);
    statement.bind(6, row.PatternType);
    statement.bind(7, row.Template);
    statement.exec();
  });
  events_->PublishAsync(events::FilterEvent::Updated(filter));
}

bool SqliteRepo::Remove(const domain::FilterPtr& filter) {
  return RemoveRow<events::FilterEvent::Removed>(KeyedTable::Filter, int64_t{filter->Id()}, filter);
}

std::vector<domain::FilterPtr> SqliteRepo::GetFilters() {
  return AsDomain(WithDb([](SQLite::Database& db) {
    return ReadAll<entities::Filter>(
        db, "SELECT " + std::string(entities::Filter::kColumns) + R"( FROM "Filter")");
  }));
}

int SqliteRepo::GetFilterMaxPriority() {
  return WithDb([](SQLite::Database& db) {
    return MaxPriority(db, R"(SELECT "Priority" FROM "Filter" ORDER BY "Priority" DESC LIMIT 1)");
  });
}

// Browsers.

bool SqliteRepo::Add(const domain::BrowserPtr& browser) {
  const entities::Browser row = entities::Browser::FromDomain(*browser);
  const bool inserted = WithDb([&](SQLite::Database& db) {
    SQLite::Statement statement(db, kInsertBrowser);
    statement.bind(1, row.Id);
    statement.bind(2, row.CosmeticName);
    statement.bind(3, row.Type);
    statement.bind(4, row.Command);
    return statement.exec() == 1;
  });
  if (inserted) events_->PublishAsync(events::BrowserEvent::Added(browser));
  return inserted;
}

void SqliteRepo::Add(const std::vector<domain::BrowserPtr>& browsers) {
  for (const auto& browser : browsers) Add(browser);
}

void SqliteRepo::Update(const domain::BrowserPtr& browser) {
  const entities::Browser row = entities::Browser::FromDomain(*browser);
  WithDb([&](SQLite::Database& db) {
    SQLite::Statement statement(db, kUpsertBrowser);
    statement.bind(1, row.Id);
    statement.bind(2, row.CosmeticName);
    statement.bind(3, row.Type);
    statement.bind(4, row.Command);
    statement.exec();
  });
  events_->PublishAsync(events::BrowserEvent::Updated(browser));
}

bool SqliteRepo::Remove(const domain::BrowserPtr& browser) {
  return RemoveRow<events::BrowserEvent::Removed>(KeyedTable::Browser, browser->Id(), browser);
}

std::vector<domain::BrowserPtr> SqliteRepo::GetBrowsers() {
  return AsDomain(WithDb([](SQLite::Database& db) {
    return ReadAll<entities::Browser>(
        db, "SELECT " + std::string(entities::Browser::kColumns) + R"( FROM "Browser")");
  }));
}

// Profiles.

void SqliteRepo::Add(const domain::ProfilePtr& profile) {
  const bool inserted = WithDb([&](SQLite::Database& db) {
    SQLite::Statement statement(db, kInsertProfile);
    statement.bind(1, profile->Id());
    statement.bind(2, profile->Name());
    statement.bind(3, profile->CosmeticName());
    statement.bind(4, profile->BrowserId());
    return statement.exec() == 1;
  });
  if (inserted) events_->PublishAsync(events::ProfileEvent::Added(profile));
}

void SqliteRepo::Add(const std::vector<domain::ProfilePtr>& profiles) {
  for (const auto& profile : profiles) Add(profile);
}

void SqliteRepo::Update(const domain::ProfilePtr& profile) {
  WithDb([&](SQLite::Database& db) {
    SQLite::Statement statement(db, kUpdateProfile);
    statement.bind(1, profile->Name());
    statement.bind(2, profile->CosmeticName());
    statement.bind(3, profile->BrowserId());
    statement.bind(4, profile->Id());
    statement.exec();
  });
  events_->PublishAsync(events::ProfileEvent::Updated(profile));
}

void SqliteRepo::Update(const std::vector<domain::ProfilePtr>& profiles) {
  for (const auto& profile : profiles) Update(profile);
}

bool SqliteRepo::Remove(const domain::ProfilePtr& profile) {
  return RemoveRow<events::ProfileEvent::Removed>(KeyedTable::Profile, profile->Id(), profile);
}

std::vector<domain::ProfilePtr> SqliteRepo::GetProfiles() {
  return WithDb([](SQLite::Database& db) {
    SQLite::Statement statement(db, kSelectProfiles);
    std::vector<domain::ProfilePtr> profiles;
    while (statement.executeStep()) {
      auto profile = std::make_shared<domain::Profile>();
      profile->SetId(statement.getColumn(0).getString());
      profile->SetName(statement.getColumn(1).getString());
      profile->SetCosmeticName(statement.getColumn(2).getString());
      profile->SetBrowserId(statement.getColumn(3).getString());
      profiles.push_back(std::move(profile));
    }
    return profiles;
  });
}

// Settings rows.

std::optional<domain::Config> SqliteRepo::GetConfig(const std::string& id) {
  return WithDb([&](SQLite::Database& db) -> std::optional<domain::Config> {
    SQLite::Statement statement(db, kSelectConfig);
    statement.bind(1, id);
    if (!statement.executeStep()) return std::nullopt;
    return domain::Config{.Id = statement.getColumn(0).getString(),
                          .Value = statement.getColumn(1).getString(),
                          .Type = statement.getColumn(2).getString()};
  });
}

void SqliteRepo::Update(const domain::Config& config) {
  WithDb([&](SQLite::Database& db) {
    SQLite::Statement statement(db, kReplaceConfig);
    statement.bind(1, config.Id);
    statement.bind(2, config.Value);
    statement.bind(3, config.Type);
    statement.exec();
  });
}

bool SqliteRepo::ClaimConfig(const domain::Config& config, const std::string& unset_value) {
  return WithDb([&](SQLite::Database& db) {
    SQLite::Statement statement(db, kClaimConfig);
    statement.bind(1, config.Id);
    statement.bind(2, config.Value);
    statement.bind(3, config.Type);
    statement.bind(4, unset_value);
    return statement.exec() == 1;
  });
}

void SqliteRepo::InsertConfig(const domain::Config& config) {
  // Another process may have created the row since the caller looked: replacing it is what
  // that caller wants, not an error.
  Update(config);
}

}  // namespace quillbend::infrastructure
