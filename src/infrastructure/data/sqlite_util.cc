#include "infrastructure/data/sqlite_util.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <exception>
#include <stdexcept>

namespace quillbend::infrastructure {
namespace {

const char* DeleteStatement(KeyedTable table) {
  switch (table) {
    case KeyedTable::Rule:
      return R"(DELETE FROM "Rule" WHERE rowid = (SELECT rowid FROM "Rule" WHERE "Id" = ? LIMIT 1))";
    case KeyedTable::Filter:
      return R"(DELETE FROM "Filter" WHERE rowid = )"
             R"((SELECT rowid FROM "Filter" WHERE "Id" = ? LIMIT 1))";
    case KeyedTable::Browser:
      return R"(DELETE FROM "Browser" WHERE rowid = )"
             R"((SELECT rowid FROM "Browser" WHERE "Id" = ? LIMIT 1))";
    case KeyedTable::Profile:
      return R"(DELETE FROM "Profile" WHERE rowid = )"
             R"((SELECT rowid FROM "Profile" WHERE "Id" = ? LIMIT 1))";
  }
  throw std::invalid_argument("table");
}

}  // namespace

int64_t SqliteUtil::InsertAsync(SQLite::Database& db,
                                const std::function<bool(SQLite::Database&)>& insert) const {
  try {
    if (!insert(db)) return -1;
    return db.getLastInsertRowid();
  } catch (...) {
    logger_->LogError(std::current_exception(), "Exception inserting into database");
    return -1;
  }
}

bool SqliteUtil::RemoveAsync(SQLite::Database& db, KeyedTable table,
                             const std::variant<int64_t, std::string>& key) const {
  try {
    SQLite::Statement statement(db, DeleteStatement(table));
    if (const auto* number = std::get_if<int64_t>(&key)) {
      statement.bind(1, *number);
    } else {
      statement.bind(1, std::get<std::string>(key));
    }
    return statement.exec() == 1;
  } catch (...) {
    logger_->LogError(std::current_exception(), "Exception deleting from database");
    return false;
  }
}

}  // namespace quillbend::infrastructure
