// The inserts that hand back a new row id and the keyed removals of the repository, with the
// logging of their failures. The caller owns the connection and serialises its use: it holds
// its connection lock around every call, so the row id read after an insert is that insert's.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "application/logging/logger.h"

namespace SQLite {
class Database;
}

namespace quillbend::infrastructure {

// The tables a row can be removed from by its key; each names its table and key column.
enum class KeyedTable { Rule, Filter, Browser, Profile };

class SqliteUtil {
 public:
  explicit SqliteUtil(std::shared_ptr<application::ILogger> logger) : logger_(std::move(logger)) {}

  // Runs `insert` (true when it inserted a row) and answers the new row's id, or -1 when it
  // reported false or threw; a throw is logged as "Exception inserting into database".
  int64_t InsertAsync(SQLite::Database& db,
                      const std::function<bool(SQLite::Database&)>& insert) const;

  // Deletes the first row whose key equals `key` (at most one row). True when one row went;
  // false when none matched or the delete failed (logged as "Exception deleting from
  // database", for example a row that another table still references).
  bool RemoveAsync(SQLite::Database& db, KeyedTable table,
                   const std::variant<int64_t, std::string>& key) const;

 private:
  std::shared_ptr<application::ILogger> logger_;
};

}  // namespace quillbend::infrastructure
