// The numbered schema migrations of the database and the runner that applies the missing ones.
//
// Each migration runs at most once per database and is recorded in table "Migration" in the
// same transaction as its work. The runner takes the database's write lock (BEGIN IMMEDIATE)
// before each pending migration and checks the recorded ones again inside it, so several
// processes opening one new database at once apply every migration exactly once: the ones
// that lose the race wait (busy timeout) and then find it recorded.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace SQLite {
class Database;
}

namespace quillbend::infrastructure::migrations {

class Migration {
 public:
  using RunFunction = std::function<void(SQLite::Database&)>;

  // A migration that does nothing (the row form read back from the table).
  Migration();
  // Throws std::invalid_argument("runAsync") when `run_async` is empty.
  Migration(int id, RunFunction run_async);
  virtual ~Migration() = default;
  Migration(const Migration&) = default;
  Migration& operator=(const Migration&) = default;

  int Id() const { return id_; }
  const std::string& Name() const { return name_; }
  // Runs the work on `db`; the caller holds the transaction.
  void RunAsync(SQLite::Database& db) const { (*run_)(db); }

  // "FixBrowserIdMigration { Id = 1, Name =  }"
  std::string ToString() const;
  // Same concrete type, Id, Name and work (the same function object or the same function).
  bool operator==(const Migration& other) const;

  // The migrations in ascending Id: InitialMigration, FixBrowserIdMigration.
  static std::vector<std::shared_ptr<const Migration>> All();
  // Applies every migration of All() that the database has not recorded. Throws the first
  // error of a migration; that migration is rolled back and stays unrecorded, later ones do
  // not run.
  static void MigrateAsync(SQLite::Database& db);

 protected:
  virtual std::string_view TypeName() const { return "Migration"; }

 private:
  int id_ = 0;
  std::string name_;
  std::shared_ptr<const RunFunction> run_;
};

// Id 0: creates every table and index.
class InitialMigration final : public Migration {
 public:
  InitialMigration();

 protected:
  std::string_view TypeName() const override { return "InitialMigration"; }
};

// Id 1: re-keys browsers whose Id is not the hash of their command. Their profiles are re-keyed
// with them and the rules' BrowserId and ProfileId follow; when a browser under the new key is
// already stored, the rules and profiles move to it and the old row goes.
class FixBrowserIdMigration final : public Migration {
 public:
  FixBrowserIdMigration();

 protected:
  std::string_view TypeName() const override { return "FixBrowserIdMigration"; }
};

}  // namespace quillbend::infrastructure::migrations
