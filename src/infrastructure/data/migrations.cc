#include "infrastructure/data/migrations.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <set>
#include <stdexcept>
#include <typeinfo>
#include <utility>

#include "domain/browser.h"
#include "infrastructure/data/entities.h"

namespace quillbend::infrastructure::migrations {
namespace {

using WorkPointer = void (*)(SQLite::Database&);

// The schema, in creation order. Statements keep one column or constraint per line with CR LF
// line ends, as the engine stores their text in sqlite_master.
constexpr const char* kCreateStatements[] = {
    "CREATE TABLE IF NOT EXISTS \"Migration\" (\r\n"
    "    \"Id\"   INTEGER NOT NULL,\r\n"
    "    \"Name\" TEXT NOT NULL,\r\n"
    "    CONSTRAINT \"PK_Migration\" PRIMARY KEY(\"Id\" AUTOINCREMENT)\r\n"
    ")",

    "CREATE TABLE IF NOT EXISTS \"Browser\" (\r\n"
    "    \"Id\"           TEXT NOT NULL,\r\n"
    "    \"CosmeticName\" TEXT NOT NULL,\r\n"
    "    \"Type\"         TEXT NOT NULL,\r\n"
    "    \"Command\"      TEXT NOT NULL,\r\n"
    "    CONSTRAINT \"PK_Browser\" PRIMARY KEY(\"Id\")\r\n"
    ")",

    "CREATE TABLE IF NOT EXISTS \"Profile\" (\r\n"
    "    \"Id\"           TEXT NOT NULL,\r\n"
    "    \"Name\"         TEXT NOT NULL,\r\n"
    "    \"BrowserId\"    TEXT NOT NULL,\r\n"
    "    \"CosmeticName\" TEXT NOT NULL DEFAULT '',\r\n"
    "    CONSTRAINT \"PK_Profile\" PRIMARY KEY(\"Id\"),\r\n"
    "    CONSTRAINT \"FK_Profile_Browser_BrowserId\" FOREIGN KEY(\"BrowserId\") "
    "REFERENCES \"Browser\"(\"Id\") ON DELETE CASCADE\r\n"
    ")",

    "CREATE TABLE IF NOT EXISTS \"Rule\" (\r\n"
    "    \"Id\"          INTEGER NOT NULL,\r\n"
    "    \"Priority\"    INTEGER NOT NULL,\r\n"
    "    \"Pattern\"     TEXT NOT NULL,\r\n"
    "    \"Type\"        TEXT NOT NULL,\r\n"
    "    \"BrowserId\"   TEXT NULL,\r\n"
    "    \"ProfileId\"   TEXT NULL,\r\n"
    "    \"PatternType\" TEXT NOT NULL DEFAULT ('Regex'),\r\n"
    "    CONSTRAINT \"PK_Rule\" PRIMARY KEY(\"Id\" AUTOINCREMENT),\r\n"
    "    CONSTRAINT \"FK_Rule_Browser_BrowserId\" FOREIGN KEY(\"BrowserId\") "
    "REFERENCES \"Browser\"(\"Id\")\r\n"
    ")",

    "CREATE TABLE IF NOT EXISTS \"Config\" (\r\n"
    "    \"Id\"    TEXT NOT NULL,\r\n"
    "    \"Value\" TEXT NOT NULL,\r\n"
    "    \"Type\"  TEXT NOT NULL,\r\n"
    "    CONSTRAINT \"PK_Config\" PRIMARY KEY(\"Id\")\r\n"
    ")",

    "CREATE TABLE IF NOT EXISTS \"Filter\" (\r\n"
    "    \"Id\"          INTEGER NOT NULL,\r\n"
    "    \"Priority\"    INTEGER NOT NULL,\r\n"
    "    \"IsEnabled\"   INTEGER NOT NULL,\r\n"
    "    \"Pattern\"     TEXT NOT NULL,\r\n"
    "    \"Template\"    TEXT NOT NULL,\r\n"
    "    \"Name\"        TEXT NOT NULL DEFAULT '',\r\n"
    "    \"PatternType\" TEXT NOT NULL DEFAULT ('Regex'),\r\n"
    "    CONSTRAINT \"PK_Filter\" PRIMARY KEY(\"Id\" AUTOINCREMENT)\r\n"
    ")",

    "CREATE UNIQUE INDEX IF NOT EXISTS \"IX_Browser_Id\"\r\n"
    "    ON \"Browser\"(\"Id\")",

    "CREATE INDEX IF NOT EXISTS \"IX_Profile_BrowserId\"\r\n"
    "    ON \"Profile\"(\"BrowserId\")",

    "CREATE INDEX IF NOT EXISTS \"IX_Rule_BrowserId\"\r\n"
    "    ON \"Rule\"(\"BrowserId\")",
};

void InitialWork(SQLite::Database& db) {
  for (const char* statement : kCreateStatements) db.exec(statement);
}

std::string BrowserKey(const std::string& command) {
  return domain::Browser("", domain::BrowserType::Unknown, command).Id();
}

// Moves everything of the browser row `old_row` to the key its command hashes to.
void RekeyBrowser(SQLite::Database& db, const entities::Browser& old_row) {
  const std::string new_id = BrowserKey(old_row.Command);

  // A row already stored under the new key stays as it is.
  SQLite::Statement insert_browser(
      db, R"(INSERT INTO "Browser" ("Id", "CosmeticName", "Type", "Command") VALUES (?, ?, ?, ?) )"
          R"(ON CONFLICT DO NOTHING)");
  insert_browser.bind(1, new_id);
  insert_browser.bind(2, old_row.CosmeticName);
  insert_browser.bind(3, old_row.Type);
  insert_browser.bind(4, old_row.Command);
  insert_browser.exec();

  struct OldProfile {
    std::string id, name, cosmetic_name;
  };
  std::vector<OldProfile> profiles;
  SQLite::Statement select_profiles(
      db, R"(SELECT "Id", "Name", "CosmeticName" FROM "Profile" WHERE "BrowserId" = ?)");
  select_profiles.bind(1, old_row.Id);
  while (select_profiles.executeStep()) {
    profiles.push_back({select_profiles.getColumn(0).getString(),
                        select_profiles.getColumn(1).getString(),
                        select_profiles.getColumn(2).getString()});
  }

  SQLite::Statement insert_profile(
      db,
      R"(INSERT INTO "Profile" ("Id", "Name", "BrowserId", "CosmeticName") VALUES (?, ?, ?, ?) )"
      R"(ON CONFLICT DO NOTHING)");
  SQLite::Statement move_profile_rules(
      db, R"(UPDATE "Rule" SET "ProfileId" = ? WHERE "ProfileId" = ?)");
  for (const OldProfile& profile : profiles) {
    const std::string new_profile_id = new_id + "-" + profile.name;
    insert_profile.bind(1, new_profile_id);
    insert_profile.bind(2, profile.name);
    insert_profile.bind(3, new_id);
    insert_profile.bind(4, profile.cosmetic_name);
    insert_profile.exec();
    insert_profile.reset();

    move_profile_rules.bind(1, new_profile_id);
    move_profile_rules.bind(2, profile.id);
    move_profile_rules.exec();
    move_profile_rules.reset();
  }

  SQLite::Statement move_rules(db, R"(UPDATE "Rule" SET "BrowserId" = ? WHERE "BrowserId" = ?)");
  move_rules.bind(1, new_id);
  move_rules.bind(2, old_row.Id);
  move_rules.exec();

  // The old profiles go with the old row (cascade).
  SQLite::Statement delete_browser(db, R"(DELETE FROM "Browser" WHERE "Id" = ?)");
  delete_browser.bind(1, old_row.Id);
  delete_browser.exec();
}

void FixBrowserIdWork(SQLite::Database& db) {
  std::vector<entities::Browser> stale;
  SQLite::Statement select(
      db, "SELECT " + std::string(entities::Browser::kColumns) + R"( FROM "Browser")");
  while (select.executeStep()) {
    entities::Browser row = entities::Browser::Read(select);
    if (row.Id != BrowserKey(row.Command)) stale.push_back(std::move(row));
  }
  for (const entities::Browser& row : stale) RekeyBrowser(db, row);
}

// The recorded migration ids; none when the table cannot be read (a new database).
std::set<int> ReadApplied(SQLite::Database& db) {
  std::set<int> applied;
  try {
    SQLite::Statement select(db, R"(SELECT "Id", "Name" FROM "Migration")");
    while (select.executeStep()) applied.insert(select.getColumn(0).getInt());
  } catch (const SQLite::Exception&) {
    applied.clear();
  }
  return applied;
}

}  // namespace

Migration::Migration() : run_(std::make_shared<const RunFunction>([](SQLite::Database&) {})) {}

Migration::Migration(int id, RunFunction run_async) : id_(id) {
  if (!run_async) throw std::invalid_argument("runAsync");
  run_ = std::make_shared<const RunFunction>(std::move(run_async));
}

std::string Migration::ToString() const {
  return std::string(TypeName()) + " { Id = " + std::to_string(id_) + ", Name = " + name_ + " }";
}

bool Migration::operator==(const Migration& other) const {
  if (typeid(*this) != typeid(other) || id_ != other.id_ || name_ != other.name_) return false;
  if (run_ == other.run_) return true;
  const WorkPointer* mine = run_->target<WorkPointer>();
  const WorkPointer* theirs = other.run_->target<WorkPointer>();
  return mine && theirs && *mine == *theirs;
}

InitialMigration::InitialMigration() : Migration(0, &InitialWork) {}

FixBrowserIdMigration::FixBrowserIdMigration() : Migration(1, &FixBrowserIdWork) {}

std::vector<std::shared_ptr<const Migration>> Migration::All() {
  return {std::make_shared<const InitialMigration>(),
          std::make_shared<const FixBrowserIdMigration>()};
}

void Migration::MigrateAsync(SQLite::Database& db) {
  // Most starts find everything recorded and need no write lock at all.
  std::set<int> applied = ReadApplied(db);
  for (const auto& migration : All()) {
    if (applied.contains(migration->Id())) continue;

    SQLite::Transaction transaction(db, SQLite::TransactionBehavior::IMMEDIATE);
    // Another connection may have applied it while we waited for the write lock.
    applied = ReadApplied(db);
    if (!applied.contains(migration->Id())) {
      migration->RunAsync(db);
      SQLite::Statement record(db, R"(INSERT INTO "Migration" ("Id", "Name") VALUES (?, ?))");
      record.bind(1, migration->Id());
      record.bind(2, migration->Name());
      record.exec();
      applied.insert(migration->Id());
    }
    transaction.commit();
  }
}

}  // namespace quillbend::infrastructure::migrations
