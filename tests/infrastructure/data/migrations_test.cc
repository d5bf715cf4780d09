#include "infrastructure/data/migrations.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "domain/browser.h"
#include "fakes/sqlite_rows.h"
#include "fakes/storage_fakes.h"

namespace quillbend::infrastructure::migrations {
namespace {

using fakes::Rows;

std::string Hash(const std::string& command) {
  return domain::Browser("", domain::BrowserType::Unknown, command).Id();
}

class MigrationsTest : public ::testing::Test {
 protected:
  MigrationsTest()
      : db_((dir_.Path() / "app.db").string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE) {
    db_.exec("PRAGMA foreign_keys = ON;");
  }

  Rows Query(const std::string& query) { return fakes::QueryRows(db_, query); }

  // A database of the first version: the schema and migration 0 only.
  void MakeFirstVersionDatabase() {
    SQLite::Transaction transaction(db_);
    Migration::All().front()->RunAsync(db_);
    db_.exec(R"(INSERT INTO "Migration" ("Id", "Name") VALUES (0, ''))");
    transaction.commit();
  }

  fakes::TempDataDir dir_;
  SQLite::Database db_;
};

TEST_F(MigrationsTest, NewDatabaseGetsEveryTableAndBothMigrationsOnce) {
  Migration::MigrateAsync(db_);

  EXPECT_EQ(
      Query(
          R"(SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY rowid)"),
      (Rows{{"Migration"}, {"Browser"}, {"Profile"}, {"Rule"}, {"Config"}, {"Filter"}}));
  EXPECT_EQ(Query(R"(SELECT "Id", "Name" FROM "Migration" ORDER BY "Id")"),
            (Rows{{"0", ""}, {"1", ""}}));
  // AUTOINCREMENT keeps its counters in sqlite_sequence.
  Query(R"(INSERT INTO "Rule" ("Priority", "Pattern", "Type") VALUES (0, 'x', 'Url'))");
  EXPECT_EQ(Query(R"(SELECT name FROM sqlite_sequence ORDER BY name)"),
            (Rows{{"Migration"}, {"Rule"}}));
}

TEST_F(MigrationsTest, ColumnsAreDeclaredAsTheStoreExpects) {
  Migration::MigrateAsync(db_);
  // name, declared type, not null, default, position in the primary key
  const std::pair<const char*, Rows> tables[] = {
      {"Migration", {{"Id", "INTEGER", "1", "NULL", "1"}, {"Name", "TEXT", "1", "NULL", "0"}}},
      {"Browser",
       {{"Id", "TEXT", "1", "NULL", "1"},
        {"CosmeticName", "TEXT", "1", "NULL", "0"},
        {"Type", "TEXT", "1", "NULL", "0"},
        {"Command", "TEXT", "1", "NULL", "0"}}},
      {"Profile",
       {{"Id", "TEXT", "1", "NULL", "1"},
        {"Name", "TEXT", "1", "NULL", "0"},
        {"BrowserId", "TEXT", "1", "NULL", "0"},
        {"CosmeticName", "TEXT", "1", "''", "0"}}},
      {"Rule",
       {{"Id", "INTEGER", "1", "NULL", "1"},
        {"Priority", "INTEGER", "1", "NULL", "0"},
        {"Pattern", "TEXT", "1", "NULL", "0"},
        {"Type", "TEXT", "1", "NULL", "0"},
        {"BrowserId", "TEXT", "0", "NULL", "0"},
        {"ProfileId", "TEXT", "0", "NULL", "0"},
        {"PatternType", "TEXT", "1", "'Regex'", "0"}}},
      {"Config",
       {{"Id", "TEXT", "1", "NULL", "1"},
        {"Value", "TEXT", "1", "NULL", "0"},
        {"Type", "TEXT", "1", "NULL", "0"}}},
      {"Filter",
       {{"Id", "INTEGER", "1", "NULL", "1"},
        {"Priority", "INTEGER", "1", "NULL", "0"},
        {"IsEnabled", "INTEGER", "1", "NULL", "0"},
        {"Pattern", "TEXT", "1", "NULL", "0"},
        {"Template", "TEXT", "1", "NULL", "0"},
        {"Name", "TEXT", "1", "''", "0"},
        {"PatternType", "TEXT", "1", "'Regex'", "0"}}},
  };
  for (const auto& [table, columns] : tables) {
    EXPECT_EQ(Query(std::string("SELECT name, type, \"notnull\", dflt_value, pk FROM "
                                "pragma_table_info('") +
                    table + "')"),
              columns)
        << table;
  }
}

TEST_F(MigrationsTest, NamedConstraintsIndexesAndForeignKeys) {
  Migration::MigrateAsync(db_);
  EXPECT_EQ(
      Query(
          R"(SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' AND name LIKE 'IX_%' ORDER BY rowid)"),
      (Rows{{"IX_Browser_Id", "Browser"},
            {"IX_Profile_BrowserId", "Profile"},
            {"IX_Rule_BrowserId", "Rule"}}));
  EXPECT_EQ(
      Query(R"(SELECT "unique" FROM pragma_index_list('Browser') WHERE name = 'IX_Browser_Id')"),
      (Rows{{"1"}}));
  EXPECT_EQ(
      Query(R"(SELECT "unique" FROM pragma_index_list('Rule') WHERE name = 'IX_Rule_BrowserId')"),
      (Rows{{"0"}}));
  EXPECT_EQ(Query(R"(SELECT name FROM pragma_index_info('IX_Profile_BrowserId'))"),
            (Rows{{"BrowserId"}}));
  // table, from, to, on delete
  EXPECT_EQ(
      Query(R"(SELECT "table", "from", "to", on_delete FROM pragma_foreign_key_list('Profile'))"),
      (Rows{{"Browser", "BrowserId", "Id", "CASCADE"}}));
  EXPECT_EQ(
      Query(R"(SELECT "table", "from", "to", on_delete FROM pragma_foreign_key_list('Rule'))"),
      (Rows{{"Browser", "BrowserId", "Id", "NO ACTION"}}));
  for (const char* name :
       {"PK_Migration", "PK_Browser", "PK_Profile", "PK_Rule", "PK_Config", "PK_Filter",
        "FK_Profile_Browser_BrowserId", "FK_Rule_Browser_BrowserId"}) {
    EXPECT_EQ(
        Query(std::string("SELECT count(*) FROM sqlite_master WHERE sql LIKE '%CONSTRAINT \"") +
              name + "\"%'"),
        (Rows{{"1"}}))
        << name;
  }
}

TEST_F(MigrationsTest, RecordedMigrationsDoNotRunAgain) {
  Migration::MigrateAsync(db_);
  // A browser under a stale key: only the fix would touch it.
  Query(R"(INSERT INTO "Browser" VALUES ('stale', 'B', 'Chrome', 'C:\b.exe'))");
  Migration::MigrateAsync(db_);
  EXPECT_EQ(Query(R"(SELECT "Id" FROM "Browser")"), (Rows{{"stale"}}));
  EXPECT_EQ(Query(R"(SELECT count(*) FROM "Migration")"), (Rows{{"2"}}));
}

TEST_F(MigrationsTest, FixReKeysBrowserWithItsProfilesAndRules) {
  MakeFirstVersionDatabase();
  const std::string y = Hash("C:\\b.exe");
  Query(R"(INSERT INTO "Browser" VALUES ('x', 'Bee', 'Chrome', 'C:\b.exe'))");
  Query(R"(INSERT INTO "Profile" VALUES ('x-Default', 'Default', 'x', 'Person 1'))");
  Query(
      R"(INSERT INTO "Rule" ("Priority", "Pattern", "Type", "BrowserId", "ProfileId") VALUES (1, 'a', 'Url', 'x', 'x-Default'))");
  Query(
      R"(INSERT INTO "Rule" ("Priority", "Pattern", "Type", "BrowserId", "ProfileId") VALUES (2, 'b', 'Url', 'x', NULL))");

  Migration::MigrateAsync(db_);

  EXPECT_EQ(Query(R"(SELECT * FROM "Browser")"), (Rows{{y, "Bee", "Chrome", "C:\\b.exe"}}));
  EXPECT_EQ(Query(R"(SELECT "Id", "Name", "BrowserId", "CosmeticName" FROM "Profile")"),
            (Rows{{y + "-Default", "Default", y, "Person 1"}}));
  EXPECT_EQ(Query(R"(SELECT "Pattern", "BrowserId", "ProfileId" FROM "Rule" ORDER BY "Id")"),
            (Rows{{"a", y, y + "-Default"}, {"b", y, "NULL"}}));
  EXPECT_EQ(Query(R"(SELECT "Id" FROM "Migration" ORDER BY "Id")"), (Rows{{"0"}, {"1"}}));
  EXPECT_EQ(Query("PRAGMA foreign_key_check"), Rows{});
}

TEST_F(MigrationsTest, FixMovesRulesToBrowserAlreadyStoredUnderNewKey) {
  MakeFirstVersionDatabase();
  const std::string y = Hash("C:\\b.exe");
  Query(R"(INSERT INTO "Browser" VALUES ('x', 'Old', 'Chrome', 'C:\b.exe'))");
  Query(R"(INSERT INTO "Browser" VALUES (')" + y + R"(', 'Current', 'Chrome', 'C:\b.exe'))");
  Query(R"(INSERT INTO "Profile" VALUES ('x-P', 'P', 'x', 'old'))");
  Query(R"(INSERT INTO "Profile" VALUES (')" + y + R"(-P', 'P', ')" + y + R"(', 'current'))");
  Query(
      R"(INSERT INTO "Rule" ("Priority", "Pattern", "Type", "BrowserId", "ProfileId") VALUES (1, 'a', 'Url', 'x', 'x-P'))");

  Migration::MigrateAsync(db_);

  EXPECT_EQ(Query(R"(SELECT "Id", "CosmeticName" FROM "Browser")"), (Rows{{y, "Current"}}));
  EXPECT_EQ(Query(R"(SELECT "Id", "CosmeticName" FROM "Profile")"), (Rows{{y + "-P", "current"}}));
  EXPECT_EQ(Query(R"(SELECT "BrowserId", "ProfileId" FROM "Rule")"), (Rows{{y, y + "-P"}}));
  EXPECT_EQ(Query(R"(SELECT count(*) FROM "Migration")"), (Rows{{"2"}}));
}

TEST_F(MigrationsTest, FixLeavesCorrectlyKeyedBrowserAsItIs) {
  MakeFirstVersionDatabase();
  const std::string y = Hash("/usr/bin/firefox");
  Query(R"(INSERT INTO "Browser" VALUES (')" + y + R"(', 'Fox', 'Firefox', '/usr/bin/firefox'))");
  Query(R"(INSERT INTO "Profile" VALUES (')" + y + R"(-a', 'a', ')" + y + R"(', 'A'))");
  const Rows before = Query(R"(SELECT rowid, * FROM "Browser")");

  Migration::MigrateAsync(db_);

  EXPECT_EQ(Query(R"(SELECT rowid, * FROM "Browser")"), before);
  EXPECT_EQ(Query(R"(SELECT "Id" FROM "Profile")"), (Rows{{y + "-a"}}));
}

TEST_F(MigrationsTest, FailingMigrationIsRolledBackAndNotRecorded) {
  // A table squatting on the name of the last index makes the initial migration fail after
  // it has created every table.
  Query(R"(CREATE TABLE "IX_Rule_BrowserId" ("x"))");

  EXPECT_THROW(Migration::MigrateAsync(db_), SQLite::Exception);

  EXPECT_EQ(Query(R"(SELECT name FROM sqlite_master)"), (Rows{{"IX_Rule_BrowserId"}}));
  // Repaired, the next start applies both.
  Query(R"(DROP TABLE "IX_Rule_BrowserId")");
  Migration::MigrateAsync(db_);
  EXPECT_EQ(Query(R"(SELECT count(*) FROM "Migration")"), (Rows{{"2"}}));
}

TEST(MigrationRecordTest, TextFormEqualityAndMissingWork) {
  const auto all = Migration::All();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]->ToString(), "InitialMigration { Id = 0, Name =  }");
  EXPECT_EQ(all[1]->ToString(), "FixBrowserIdMigration { Id = 1, Name =  }");
  EXPECT_EQ(*all[1], *Migration::All()[1]);
  EXPECT_FALSE(*all[0] == *all[1]);
  EXPECT_FALSE(Migration(0, [](SQLite::Database&) {}) == *all[0]);
  try {
    Migration(3, nullptr);
    FAIL() << "no error";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "runAsync");
  }
}

}  // namespace
}  // namespace quillbend::infrastructure::migrations
