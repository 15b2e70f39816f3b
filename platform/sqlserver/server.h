// The embedded database server: a catalogue is a SQLite file <Data Source>/<Initial
// Catalog>.db holding the tables, the logins (salted slow hashes) and the stored
// procedures. A Connection is one logged-in SQLite connection to a catalogue; it
// runs stored procedures (their parameters bound by name and converted to the
// declared types) and T-SQL text commands (through the translator), and hands
// back typed rows.
//
// A Connection is used by one thread at a time; distinct connections may run on
// distinct threads. The process-wide caches behind Open (verified logins) are
// thread-safe. Every failure throws automation::Error with the number
// ado::errors::kProvider (or kLoginFailed); descriptions never hold the
// password, the connection's path or any parameter value.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/automation/error.h"
#include "platform/automation/variant.h"
#include "platform/sqlserver/tsql/tsql.h"

struct sqlite3;
struct sqlite3_stmt;

namespace zv::sqlserver {

using automation::Text;
using automation::Variant;
using tsql::SqlType;

// The error source of every error this server raises.
inline constexpr const char* kErrorSource = "Microsoft OLE DB Provider for SQL Server";
// Error numbers: a provider failure and a refused login (as the data layer numbers them).
inline constexpr std::int32_t kProviderError = static_cast<std::int32_t>(0x80040E14u);
inline constexpr std::int32_t kLoginError = static_cast<std::int32_t>(0x80040E4Du);

// What a login names: the directory, the catalogue in it and the credentials.
struct Login {
  Text data_source;  // a directory
  Text catalog;      // <data_source>/<catalog>.db
  Text uid;
  Text pwd;
};

// One declared parameter of a stored procedure.
struct ParameterInfo {
  Text name;  // with its '@', as declared
  SqlType type = SqlType::Unknown;
  std::int32_t size = 0;  // VARCHAR(n): n; else 0
  bool has_default = false;
  Variant default_value;  // Null when the default is NULL or there is none
};

// A stored procedure as the catalogue keeps it.
struct Procedure {
  Text name;
  std::vector<ParameterInfo> parameters;
  std::vector<Text> statements;  // SQLite statements, in order, FOR XML AUTO taken off
  std::vector<bool> for_xml;     // for_xml[i]: statement i ended in FOR XML AUTO
};

// A value sent to a named parameter of a procedure (the name with its '@').
struct Argument {
  Text name;
  Variant value;
};

struct ResultColumn {
  Text name;
  SqlType type = SqlType::Unknown;
};

// The rows of one result, row-major: row r, column c is values[r * columns.size() + c].
struct Result {
  bool has_rows = false;  // false when no statement returned rows
  std::vector<ResultColumn> columns;
  std::vector<Variant> values;
  std::size_t RowCount() const noexcept {
    return columns.empty() ? 0 : values.size() / columns.size();
  }
};

// Parses a procedure's parameter declaration ("@Key INT = NULL, @Name VARCHAR(50) = 'x'",
// one per line or comma-separated). Throws on a malformed declaration.
std::vector<ParameterInfo> ParseParameterList(std::string_view declaration);

// The server's error with its source and number.
[[noreturn]] void Fail(std::string description);

// A T-SQL batch as it may be shown to an operator: its tokens as the server's
// lexer reads them, joined by single blanks, with every string literal written
// as <string> and every number as <number>, so nothing a caller put into the
// text survives but names, keywords and symbols. Comments are dropped. A text
// that does not lex is answered as "<text that does not lex>" as a whole.
Text WithoutLiterals(std::string_view text);

class Connection {
 public:
  // Opens the catalogue and checks the login (once per process for the same
  // login; later opens of the same login skip the slow hash). Throws when the
  // directory or the catalogue is missing or the login is refused; nothing is
  // left open then.
  static std::unique_ptr<Connection> Open(const Login& login);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The declared parameters of a procedure (names case-insensitive); throws when
  // there is no such procedure.
  const Procedure& FindProcedure(std::string_view name);

  // Runs a stored procedure. Each argument is converted to its parameter's
  // declared type before anything runs (a value that does not convert fails
  // with nothing run); unassigned parameters take their declared default, else
  // NULL. A text holding a NUL character is refused for every parameter, and a
  // text longer than a VARCHAR(n) parameter's n characters (code points) is
  // refused too, never cut; either error names the parameter, not the value.
  // The first statement that returns rows gives the result; later statements
  // still run. With xml set, that result is written as FOR XML AUTO text into
  // *xml instead. A failing statement throws; what the procedure wrote before
  // it is rolled back (the command is one savepoint).
  Result ExecuteProcedure(std::string_view name, std::span<const Argument> arguments,
                          Text* xml = nullptr);

  // Runs a T-SQL batch through the translator; markers are the values of the
  // batch's "?" markers, in order. A batch or a marker's text holding a NUL
  // character is refused before anything runs. Temporary tables the batch made are dropped
  // when it ends, whether it succeeded or not.
  Result ExecuteText(std::string_view text, std::span<const Variant> markers, Text* xml = nullptr);

  // Prepares every statement of every stored procedure against the schema and
  // answers one line per statement that does not prepare ("name: message"). A
  // statement that uses a table an earlier statement of its body creates shows
  // up here too, since nothing is run.
  std::vector<Text> CheckProcedures();

  // Checks a login as Open does (the directory, the catalogue, the password),
  // without keeping a connection; cheap for a login this process verified.
  static void Verify(const Login& login);

  // Explicit transaction of an activity. Begin takes the write lock at once
  // (BEGIN IMMEDIATE), waiting out the busy timeout while another connection
  // writes: a transaction that read first could not wait for it later.
  // Commit throws when the COMMIT fails, after rolling the transaction back
  // (nothing of it is committed, also for a process that opens the catalogue
  // after this one crashed, as far as the storage allows: see server.cpp).
  // Rollback does nothing outside a transaction.
  void Begin();
  void Commit();
  void Rollback();
  // Whether a transaction is open: false after Commit or Rollback, and after
  // an error (a full disk, an I/O error) that rolled the whole transaction back.
  bool InTransaction() const noexcept;
  // A named savepoint inside the transaction, for work that must be undone on
  // its own (a nested activity's): set, release (keep the work), roll back to
  // and release (drop it).
  void Savepoint(const Text& name);
  void ReleaseSavepoint(const Text& name);
  void RollbackToSavepoint(const Text& name);

  // The SQLite handle, for the tools and tests that seed and check a catalogue.
  sqlite3* handle() const noexcept { return db_; }

 private:
  class TableCatalog;
  explicit Connection(sqlite3* db);
  // A procedure statement prepared once per connection, with the row count of
  // its last run so the next run reserves its rows at once.
  struct PreparedStatement {
    sqlite3_stmt* stmt = nullptr;
    std::size_t rows_hint = 0;
  };
  PreparedStatement& Prepared(const Procedure& proc, std::size_t index);
  void RunSavepoint(const char* sql);
  template <class Body>
  Result InSavepoint(Body&& body);

  sqlite3* db_;
  std::unordered_map<std::string, Procedure> procedures_;  // lower-cased name
  std::unordered_map<std::string, std::vector<PreparedStatement>> statements_;
  std::unique_ptr<TableCatalog> catalog_;
};

// Opens a catalogue file with the connection settings every connection gets
// (foreign keys on, double-quoted strings refused, WAL, busy timeout, the T-SQL
// collation and functions), without any login. create: make the file when it
// is missing, readable and writable by its owner only (0600, whatever the
// umask; the -wal and -shm files take the catalogue's mode). Throws on
// failure; nothing is left open then.
sqlite3* OpenCatalogueFile(const Text& path, bool create);

// The catalogue file of a login: <data_source>/<catalog>.db.
Text CataloguePath(const Text& data_source, const Text& catalog);

// Binds v to parameter i of stmt by the storage rules: Long/Integer/Boolean as
// integer (true 1), Double as real, Currency as integer ten-thousandths, Date as
// ISO text "yyyy-mm-dd hh:mm:ss", Text as text, Null/Empty/Missing as NULL.
void BindVariant(sqlite3_stmt* stmt, int i, const Variant& v);

// Reads column c of the current row as its declared type (see the README of
// the database folder).
Variant ReadColumn(sqlite3_stmt* stmt, int c, SqlType type);

}  // namespace zv::sqlserver
