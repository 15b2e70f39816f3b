// A test database for the translator: an in-memory SQLite connection with the
// server's functions registered and the real table files loaded, that runs a
// T-SQL batch as the provider does (translate, bind, run each statement, write
// FOR XML AUTO output, drop the temporary tables). The corpus tests, the fuzz
// target and the search benchmark share it.
//
// A SchemaDb is used by one thread at a time. Every failure throws
// automation::Error; a failed Run leaves the tables as they were before it.
#pragma once

#include <sqlite3.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/automation/variant.h"
#include "platform/sqlserver/tsql/tsql.h"

namespace zv::sqlserver::tsql::testing {

// The catalogue of a connection's main schema, read through pragma table_info.
class ConnectionCatalog : public Catalog {
 public:
  explicit ConnectionCatalog(sqlite3* db) : db_(db) {}
  const std::vector<ColumnInfo>* Columns(std::string_view table) const override;

 private:
  sqlite3* db_;
  mutable std::unordered_map<std::string, std::vector<ColumnInfo>> cache_;
};

// Binds v to parameter i by the server's storage rules: integers and Booleans
// as integers, Currency as ten-thousandths, Date as ISO text, Text as text.
void BindValue(sqlite3_stmt* stmt, int i, const Variant& v);

// Reads column c of the current row as a value of the declared type.
Variant ReadValue(sqlite3_stmt* stmt, int c, SqlType type);

struct Outcome {
  std::string xml;                  // the FOR XML AUTO text of the batch
  std::vector<ColumnInfo> columns;  // the first result that returned rows
  std::vector<std::vector<Variant>> rows;
};

class SchemaDb {
 public:
  // Opens a fresh in-memory database with every file of database/tables.
  SchemaDb();
  ~SchemaDb();
  SchemaDb(const SchemaDb&) = delete;
  SchemaDb& operator=(const SchemaDb&) = delete;

  sqlite3* handle() const noexcept { return db_; }
  const Catalog& catalog() const noexcept { return catalog_; }

  // Runs plain SQLite text (seed rows). Throws with SQLite's message.
  void Exec(std::string_view sql);

  // Runs a T-SQL batch with the values of its "?" markers. A statement that
  // SQLite cannot compile throws with the source "sqlite3_prepare", one that
  // fails as it runs with "sqlite3_step".
  Outcome Run(std::string_view batch, const std::vector<Variant>& markers = {});

  // Runs translated statements as Run does.
  Outcome RunTranslated(const Batch& batch, const std::vector<Variant>& markers = {});

 private:
  sqlite3* db_ = nullptr;
  ConnectionCatalog catalog_;
};

}  // namespace zv::sqlserver::tsql::testing
