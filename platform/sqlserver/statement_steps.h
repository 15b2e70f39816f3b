// The few helpers every room of the server that runs its own statements
// shares: a statement finalized with its scope, a connection's persistent
// statement prepared on first use, the reset of a stepped one on every way
// out, and one step of it that leaves it reset.
// Private to the server.
#pragma once

#include <sqlite3.h>

#include <string>

#include "platform/automation/variant.h"
#include "platform/sqlserver/errors.h"

namespace zv::sqlserver {

// A statement finalized when it goes out of scope.
struct StatementGuard {
  sqlite3_stmt* stmt = nullptr;
  ~StatementGuard() { sqlite3_finalize(stmt); }
};

// Resets a statement and clears its bindings when it goes out of scope, on
// every way out (a statement left stepped would hold its read open), unless
// it is kept stepped for a reader that reads on from it.
class ResetOnExit {
 public:
  explicit ResetOnExit(sqlite3_stmt* stmt) noexcept : stmt_(stmt) {}
  ~ResetOnExit() {
    if (stmt_ == nullptr) return;
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  ResetOnExit(const ResetOnExit&) = delete;
  ResetOnExit& operator=(const ResetOnExit&) = delete;
  void Keep() noexcept { stmt_ = nullptr; }

 private:
  sqlite3_stmt* stmt_;
};

// A persistent statement of a connection, prepared on first use; null when
// it does not prepare.
inline sqlite3_stmt* Persistent(sqlite3* db, sqlite3_stmt** stmt, const char* sql) {
  if (*stmt == nullptr &&
      sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr) != SQLITE_OK) {
    sqlite3_finalize(*stmt);
    *stmt = nullptr;
  }
  return *stmt;
}

// One step of a persistent statement, which is reset and its bindings
// cleared when this goes: true at a row. A failing step throws `what` with
// the connection's message.
class OneStep {
 public:
  OneStep(sqlite3_stmt* stmt, const char* what) : stmt_(stmt), reset_(stmt) {
    const int rc = sqlite3_step(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
      Fail(std::string(what) + sqlite3_errmsg(sqlite3_db_handle(stmt)));
    row_ = rc == SQLITE_ROW;
  }
  bool row() const noexcept { return row_; }
  // Column c as text ("" for a null).
  automation::Text TextAt(int c) const {
    const char* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, c));
    return automation::Text(t ? t : "");
  }

 private:
  sqlite3_stmt* stmt_;
  ResetOnExit reset_;
  bool row_ = false;
};

}  // namespace zv::sqlserver
