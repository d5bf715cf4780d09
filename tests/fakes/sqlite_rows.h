// Reads a query's result in the storage tests, so a test can compare whole tables.
#pragma once

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <string>
#include <utility>
#include <vector>

namespace quillbend::fakes {

using Rows = std::vector<std::vector<std::string>>;

// Every row of `query`, each column as text ("NULL" for NULL).
inline Rows QueryRows(SQLite::Database& db, const std::string& query) {
  SQLite::Statement statement(db, query);
  Rows rows;
  while (statement.executeStep()) {
    std::vector<std::string> row;
    for (int i = 0; i < statement.getColumnCount(); ++i) {
      row.push_back(statement.isColumnNull(i) ? "NULL" : statement.getColumn(i).getString());
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace quillbend::fakes
