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
#include <cstring>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/automation/error.h"
#include "platform/automation/name_index.h"
#include "platform/automation/variant.h"
#include "platform/sqlserver/catalogue_file.h"
#include "platform/sqlserver/catalogue_watch.h"
#include "platform/sqlserver/cursor.h"
#include "platform/sqlserver/errors.h"
#include "platform/sqlserver/logins.h"
#include "platform/sqlserver/procedure.h"
#include "platform/sqlserver/tsql/tsql.h"
#include "platform/sqlserver/values.h"

struct sqlite3;
struct sqlite3_stmt;

namespace zv::sqlserver {

using automation::Text;
using automation::Variant;
using tsql::SqlType;

// A value sent to a named parameter of a procedure (the name with its '@').
struct Argument {
  Text name;
  Variant value;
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

// How the data layer wants a command answered.
struct RunOptions {
  // Set: the result goes to *xml as FOR XML AUTO text, appended; on failure
  // *xml is as it was.
  Text* xml = nullptr;
  // A single read-only statement outside a transaction may answer a live
  // cursor (Rows::cursor) instead of every row.
  bool live = false;
};

// A T-SQL batch as it may be shown to an operator: its tokens as the server's
// lexer reads them, joined by single blanks, with every string literal written
// as <string> and every number as <number>, so nothing a caller put into the
// text survives but names, keywords and symbols. Comments are dropped. A text
// that does not lex is answered as "<text that does not lex>" as a whole.
Text WithoutLiterals(std::string_view text);

struct StatementPlan;

class Connection {
 public:
  // Opens the catalogue and checks the login (see Authenticate). Throws when
  // the directory or the catalogue is missing or the login is refused;
  // nothing is left open then.
  static std::unique_ptr<Connection> Open(const Login& login);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Checks a login against this connection's catalogue: the names it gives,
  // its user's row and password. The stored hash is read every time (one
  // indexed read); the slow hash runs only when this process has not already
  // verified the same password against that very stored hash, so a changed
  // password or a removed login is refused from the next check on. Throws
  // the login error when it is refused. A connection stays logged in once
  // open: this is what a new connection, or another connection string of an
  // activity, goes through.
  void Authenticate(const Login& login);

  // The declared parameters of a procedure (names case-insensitive); throws when
  // there is no such procedure. Valid until the next call on this connection.
  const Procedure& FindProcedure(std::string_view name);
  // The same, shared: the procedure as this connection last found it stored.
  // Inside a transaction that is what is stored now; outside one, what the
  // last call of the connection found (the next run of the procedure reads
  // it again when the catalogue changed).
  std::shared_ptr<const Procedure> FindShared(std::string_view name);

  // Runs a stored procedure. Each argument is converted to its parameter's
  // declared type before anything runs (a value that does not convert fails
  // with nothing run); unassigned parameters take their declared default, else
  // NULL. A text holding a NUL character is refused for every parameter, and a
  // text longer than a VARCHAR(n) parameter's n characters (code points) is
  // refused too, never cut; either error names the parameter, not the value.
  // The first statement that returns rows gives the result; later statements
  // still run. With xml set, that result is written as FOR XML AUTO text into
  // *xml instead. A failing statement throws; what the procedure wrote before
  // it is rolled back (the command is one savepoint, where it runs more than
  // one statement).
  Result ExecuteProcedure(std::string_view name, std::span<const Argument> arguments,
                          Text* xml = nullptr);

  // Runs a T-SQL batch through the translator; markers are the values of the
  // batch's "?" markers, in order. A batch or a marker's text holding a NUL
  // character is refused before anything runs. Temporary tables the batch made are dropped
  // when it ends, whether it succeeded or not.
  Result ExecuteText(std::string_view text, std::span<const Variant> markers, Text* xml = nullptr);

  // What ExecuteProcedure and ExecuteText do, with the rows as the data layer
  // reads them. A procedure's statements, the positions its parameters bind
  // to and its result layout are prepared on its first run on this
  // connection and reused while the catalogue keeps the same procedure
  // (every run runs what is stored: the connection notices a change of the
  // catalogue file, made by anyone, and reads the procedure again); so is a
  // text command's translation while the schema stays as it was. Inside a
  // transaction, a procedure whose runs reach the tables with more than one
  // statement runs in a savepoint (one statement is all or nothing on its
  // own). Outside one, such a procedure that may write runs in a transaction
  // of its own, begun as a writer; one that writes with one statement
  // commits on its own, its commit refused (and the procedure run again as
  // stored) when another connection wrote since the procedures were last
  // looked at.
  Rows RunProcedure(std::string_view name, std::span<const ArgumentRef> arguments,
                    const RunOptions& options = {});
  Rows RunText(std::string_view text, std::span<const Variant> markers,
               const RunOptions& options = {});

  // Prepares every statement of every stored procedure against the schema and
  // answers one line per statement that does not prepare ("name: message"). A
  // statement that uses a table an earlier statement of its body creates shows
  // up here too, since nothing is run.
  std::vector<Text> CheckProcedures();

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
  struct ProcedureEntry;
  struct TextPlan;
  explicit Connection(sqlite3* db);
  ProcedureEntry& FindEntry(std::string_view name);
  // Reads the procedure's row (by its lower-cased name): false when there is none.
  bool ReadProcedure(std::string_view key, Text* name, Text* declaration, Text* body);
  // The entry, read again from the catalogue if it may have changed since it
  // was read: the same entry, holding what is stored. Throws when the
  // procedure is gone (the entry goes too).
  ProcedureEntry& AsStored(ProcedureEntry& entry);
  // AsStored's reading: the entry's row read again if the catalogue may have
  // changed since; a procedure gone leaves the entry as it was.
  enum class Reread { kSame, kReplaced, kGone };
  Reread RereadIfChanged(ProcedureEntry& entry);
  StatementPlan& Prepared(ProcedureEntry& entry, std::size_t index);
  // Whether a run of the procedure may reach the tables with more than one
  // statement, over every way its conditions can go, and so needs a savepoint
  // to be all or nothing: a single statement is all or nothing on its own.
  bool NeedsSavepoint(ProcedureEntry& entry);
  // Whether any statement of the body may write (every statement prepared).
  bool Writes(ProcedureEntry& entry);
  // A run outside a transaction of a body that may write (see RunProcedure).
  Rows RunWrite(ProcedureEntry* entry, std::span<const ArgumentRef> arguments,
                const RunOptions& options);
  // One run of the body with the entry's values bound. check: after the
  // first step the catalogue is looked at, and when the procedure is no
  // longer what is stored the run stops there (the body only reads, so
  // nothing was written) with *stale set.
  Rows RunBody(ProcedureEntry& entry, const RunOptions& options, bool live, bool check,
               bool* stale);
  // The connection's own statements of its transactions, prepared once: a
  // command's savepoint, and the transaction of a command or an activity.
  enum class Control { kSavepoint, kRelease, kRollbackTo, kBegin, kCommit, kRollback };
  sqlite3_stmt* ControlStatement(Control step);
  void RunControl(Control step);
  // Rollback for the paths that are failing already: an error of its own is
  // not raised over theirs.
  void RollbackQuietly() noexcept;
  template <class Body>
  Rows InSavepoint(bool needed, Body&& body);
  // Runs one statement of a command into rows (the first result) or XML.
  // check (may be null): right after the statement's first step, whether
  // that procedure is still what is stored (StillAsStored); when it is not, the
  // statement is reset and the answer is false.
  bool RunStatement(StatementPlan& plan, const tsql::Statement* text, bool to_xml, Text* xml,
                    bool live, const Text* procedure, Rows* rows, ProcedureEntry* check = nullptr);
  // After a run that a replaced body might explain (it failed, or came to no
  // commit): the entry made what is stored now, and whether it is no longer
  // what ran (replaced, or gone: AsStored then refuses it). False when the
  // catalogue cannot be read.
  bool ReplacedSinceItRan(ProcedureEntry& entry) noexcept;
  // Right after the first step of a body that only reads (stepped: its
  // statement): whether the procedure is still what is stored.
  bool StillAsStored(ProcedureEntry& entry, const StatementPlan& stepped);
  std::int64_t SchemaVersion();
  TextPlan& FindTextPlan(std::string_view text);
  StatementPlan& PreparedText(TextPlan& plan, std::size_t index);
  // Reads the rest of every live cursor into memory (see Cursor).
  void Settle() noexcept { live_.Settle(); }

  sqlite3* db_;
  std::unordered_map<std::string, std::unique_ptr<ProcedureEntry>, automation::NameHash,
                     automation::NameEqual>
      procedures_;
  // The entry FindEntry found last, and the name it was asked by.
  ProcedureEntry* last_entry_ = nullptr;
  std::string last_name_;
  std::unique_ptr<TableCatalog> catalog_;
  // Translations of recent text commands, most recent first, with their
  // prepared statements, all of the schema version text_schema_; a batch that
  // makes temporary tables is translated for each run (text_once_).
  std::list<std::unique_ptr<TextPlan>> texts_;
  std::unordered_map<std::string_view, std::list<std::unique_ptr<TextPlan>>::iterator> text_index_;
  std::unique_ptr<TextPlan> text_once_;
  std::int64_t text_schema_ = -1;
  sqlite3_stmt* control_[6] = {};
  sqlite3_stmt* schema_version_ = nullptr;
  sqlite3_stmt* procedure_ = nullptr;
  sqlite3_stmt* procedure_names_ = nullptr;
  sqlite3_stmt* login_ = nullptr;
  LiveCursors live_;
  // What the catalogue's changes are, as this connection last looked.
  CatalogueWatch watch_;
  // Writes still to run in a transaction of their own, after a commit was
  // refused because another connection wrote meanwhile (see RunWrite).
  int writes_as_transactions_ = 0;
};

}  // namespace zv::sqlserver
