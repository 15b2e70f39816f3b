// A statement of a procedure or a text command as a connection prepared it:
// what its runs need and would otherwise work out each time, and the loops
// that read its rows into a store or into FOR XML AUTO text. Private to the
// server. A plan belongs to its connection and is used on its thread.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/sqlserver/tsql/tsql.h"
#include "platform/sqlserver/values.h"

namespace zv::sqlserver {

// A statement of a procedure or a text command, prepared once per connection,
// with what its runs need and would otherwise work out each time: the
// parameter each SQLite parameter takes, whether it only reads, the layout of
// its result (and for a procedure the FOR XML AUTO shape), and the size of its
// last result, so the next one is reserved at once. The layout is read again
// when SQLite had to prepare the statement anew (the schema changed).
struct StatementPlan {
  StatementPlan() = default;
  StatementPlan(const StatementPlan&) = delete;
  StatementPlan& operator=(const StatementPlan&) = delete;
  ~StatementPlan() { sqlite3_finalize(stmt); }

  bool prepared = false;
  sqlite3_stmt* stmt = nullptr;  // null for a statement that is only a comment
  std::vector<std::int32_t> binds;
  bool read_only = true;
  // Whether its first step begins a read of the catalogue (a procedure's
  // statement: one that names no table begins none), and whether a run of it
  // can fail at all (see Explain).
  bool reaches_tables = true;
  bool may_fail = true;
  int reprepares = -1;
  std::shared_ptr<const ResultLayout> layout;
  std::unique_ptr<tsql::Statement> shape;
  std::size_t rows_hint = 0;
  std::size_t bytes_hint = 0;  // of its rows as stored, or of its FOR XML text

  // Reads the layout of the statement's result once per preparation, after a
  // step (which prepares it anew when the schema changed). text: the T-SQL
  // statement it was translated from (its columns' names and types), or null
  // for a procedure's statement, whose FOR XML shape is read too.
  void ReadLayout(const tsql::Statement* text);
  // After the first step answered rc: that row and the rest into a store,
  // reserved as large as the last result.
  RowStore ReadRows(int rc, const Text* procedure);
  // After the first step answered rc: that row and the rest written to *xml
  // as FOR XML AUTO text, in text's shape (or the procedure statement's own).
  void WriteXml(int rc, const tsql::Statement* text, Text* xml, const Text* procedure);
  // After the first step answered rc: the rest stepped through, unread.
  void StepToEnd(int rc, const Text* procedure);
  // Each leaves the statement at its end for the caller to reset, and throws
  // a failing step's error (FailStep, which resets it).
};

// What SQLite's program for a statement tells of its runs.
struct Explained {
  // It reads or writes the catalogue: its program opens a transaction on it.
  // SELECT last_insert_rowid() does not.
  bool reaches_tables = true;
  // It can fail. Only a statement that reaches no table and does nothing but
  // compare and hand out its parameters, constants and what the connection's
  // last write left (last_insert_rowid(), changes()) cannot, such as the
  // read of the key that ends every save: it may then run after that save's
  // write without putting the call's all or nothing at risk.
  bool may_fail = true;
};
// Answers both, conservatively (a statement that does not explain reaches
// the tables and may fail).
Explained Explain(sqlite3* db, const Text& sql);

// The error of a failed step (the connection's message, after the
// procedure's name when there is one); the statement is reset first.
[[noreturn]] void FailStep(sqlite3_stmt* stmt, const Text* procedure);

// The declared type of a result column, from its table's declaration.
SqlType DeclaredType(sqlite3_stmt* stmt, int c);

}  // namespace zv::sqlserver
