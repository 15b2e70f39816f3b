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
  // From now on the connection checks login again before a command whenever
  // the catalogue changed since it last did (one indexed read; the slow hash
  // only for a stored hash not verified before), as a pool does for the
  // connections it lends: a changed password or a removed login is refused
  // at the next command, with the login error and nothing run. Without it a
  // connection goes on as it was logged in when it opened.
  void RecheckLogin(const Login& login);

  // The declared parameters of a procedure (names case-insensitive); throws when
  // there is no such procedure. Valid until the next call on this connection.
  const Procedure& FindProcedure(std::string_view name);
  // The same, shared. Inside a transaction, or with as_stored_now, it is what
  // is stored now (outside a transaction that costs a look at the catalogue);
  // otherwise what this connection last found stored, which is what its next
  // run checks against the catalogue (a caller that misses a parameter in it
  // asks again as stored now).
  std::shared_ptr<const Procedure> FindShared(std::string_view name, bool as_stored_now = false);

  // Runs a stored procedure. Each argument is converted to its parameter's
  // declared type before anything runs (a value that does not convert fails
  // with nothing run); unassigned parameters take their declared default, else
  // NULL. A text holding a NUL character is refused for every parameter, and a
  // text longer than a VARCHAR(n) parameter's n characters (code points) is
  // refused too, never cut; either error names the parameter, not the value.
  // The first statement that returns rows gives the result; later statements
  // still run. With xml set, that result is written as FOR XML AUTO text into
  // *xml instead. A call is all or nothing: a failing statement throws, and
  // nothing the call wrote stays, inside a caller's transaction or outside
  // one; a call that returns has written all of its work, once.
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
  // connection and reused while the catalogue keeps the same procedure; so
  // is a text command's translation while the schema stays as it was. Every
  // call runs the text that the catalogue holds for it in the read the call
  // runs in, whoever changed it (see catalogue_watch.h). A call takes one of
  // three roads, chosen from the text that runs:
  //   - inside a caller's transaction (an activity's), checked against the
  //     catalogue first; in a savepoint when a failure could leave part of it
  //     (a statement may run after one that writes) or it reads with more
  //     than one statement;
  //   - outside one, a body that may write and needs no savepoint (it
  //     reaches the tables with one statement, and nothing that could fail
  //     runs after its write: every save) commits on its own, as that
  //     statement would; its commit is refused, which undoes it, when anyone
  //     changed the catalogue since the connection last looked, and then it
  //     runs as below. Any other runs in a transaction of its own, begun as
  //     a writer (it waits out another writer rather than failing later),
  //     checked once that began, and committed or rolled back whole. A write
  //     that committed never runs again;
  //   - outside one, a body that only reads is checked at its first read of
  //     the catalogue, inside that read: when the text changed, that run
  //     stops (it has read nothing yet) and the text the read holds runs in
  //     the same read. One that reads with more than one statement reads in
  //     one savepoint.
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
  // A procedure's row as the catalogue holds it.
  struct StoredRow {
    Text name, declaration, body;
  };
  // How the statements of a command run.
  struct StatementRun {
    const Text* procedure = nullptr;  // the procedure's name for its errors; null for a text
    Text* xml = nullptr;              // set: a statement's rows go there as FOR XML AUTO text
    bool live = false;                // the first result may be a live cursor
  };
  // The check of a run of a body that only reads, outside a transaction,
  // against the text the catalogue holds in the run's read: made once, at the
  // first statement that reads the catalogue (at the end of a run that reads
  // none of it).
  struct ReadCheck {
    bool pending = true;   // not made yet in this run
    bool changed = false;  // made, and the text differs: the run stopped there
    bool gone = false;     // changed: the procedure is gone; else found_ holds what runs next
  };

  explicit Connection(sqlite3* db);
  ProcedureEntry& FindEntry(std::string_view name);
  // Reads the procedure's row (by its name, in any case) in the read that is
  // open, or in one of its own: false when there is none.
  bool ReadProcedure(std::string_view key, StoredRow* row);
  // Reads the stored hash of the user's login: false when there is none.
  bool ReadLoginHash(const Text& uid, Text* hash);
  // Looks at the catalogue's changes (see CatalogueWatch::Look) and, on a
  // connection that rechecks its login, checks it again once they moved on.
  void Look(bool current);
  void CheckLoginAgain();
  // The entry against the text stored for it: read only when the catalogue
  // may have changed since the entry was last found stored. kSame marks it
  // found stored now; kChanged fills *row with the stored text.
  enum class Compared { kSame, kChanged, kGone };
  Compared CompareWithStored(ProcedureEntry& entry, StoredRow* row);
  // The entry made anew from the row, its statements to be prepared again.
  void Replace(ProcedureEntry& entry, StoredRow&& row);
  // CompareWithStored, and the entry replaced by the stored text when that
  // changed; a procedure gone leaves the entry as it was.
  Compared Refresh(ProcedureEntry& entry);
  // The entry, holding what is stored (read again and replaced when it may
  // have changed). Throws when the procedure is gone.
  ProcedureEntry& AsStored(ProcedureEntry& entry);
  // Forgets the entry of a procedure that is no longer stored and throws so.
  [[noreturn]] void Gone(ProcedureEntry& entry);
  StatementPlan& Prepared(ProcedureEntry& entry, std::size_t index);
  // Whether a run of the procedure, over every way its conditions can go,
  // needs a savepoint to be all or nothing (a statement that may fail may
  // run after one that may write), or to read the catalogue once (it reads
  // it with more than one statement). A run that needs none is all or
  // nothing as a single statement is.
  bool NeedsSavepoint(ProcedureEntry& entry);
  // Whether any statement of the body may write (every statement prepared).
  bool Writes(ProcedureEntry& entry);
  // Writes, with the entry made what is stored first when one of its
  // statements no longer prepares (it may be of a body replaced meanwhile).
  bool MayWrite(ProcedureEntry*& entry);
  // After a run that came to no commit (it failed, or wrote nothing): whether
  // the text stored now, looked at in a read of its own, is not what ran.
  // The entry then holds what is stored (or is gone: AsStored refuses it).
  // False when the catalogue cannot be read.
  bool ChangedSinceFound(ProcedureEntry& entry) noexcept;
  // The roads of a procedure call (see RunProcedure). A write outside a
  // transaction commits on its own when that is all or nothing (the answer
  // empty when it must run in a transaction of its own instead).
  Rows RunInTransaction(ProcedureEntry& entry, std::span<const ArgumentRef> arguments,
                        const RunOptions& options);
  Rows RunWrite(ProcedureEntry& entry, std::span<const ArgumentRef> arguments,
                const RunOptions& options);
  std::optional<Rows> RunCommittingOnItsOwn(ProcedureEntry& entry,
                                            std::span<const ArgumentRef> arguments,
                                            const RunOptions& options);
  Rows RunInItsOwnTransaction(ProcedureEntry& entry, std::span<const ArgumentRef> arguments,
                              const RunOptions& options);
  Rows RunRead(ProcedureEntry& entry, std::span<const ArgumentRef> arguments,
               const RunOptions& options);
  // One run of the body with the entry's values bound, its first result into
  // rows or XML as `how` says. check (a read outside a transaction, else
  // null): made as the ReadCheck says; when the text changed the run stops
  // there and answers no rows.
  Rows RunBody(ProcedureEntry& entry, const StatementRun& how, ReadCheck* check);
  // Makes the check; current: a statement of the run has just begun its read
  // of the catalogue. False when the text changed: the read the check was
  // made in is then held by a savepoint (one is set when none was open), so
  // that the text it holds runs in it.
  bool CheckRead(ProcedureEntry& entry, ReadCheck* check, bool current);
  // Runs one statement of a command into rows (the first result) or XML,
  // making a pending check of entry's run right after its first step when it
  // reads the catalogue; false when that check found the text changed. The
  // statement is reset and its bindings cleared on every way out but the one
  // that leaves a live cursor on it, which reads them on.
  bool RunStatement(StatementPlan& plan, const tsql::Statement* text, const StatementRun& how,
                    Rows* rows, ProcedureEntry* entry = nullptr, ReadCheck* check = nullptr);
  // The connection's own statements of its transactions, prepared once: a
  // command's savepoint, and the transaction of a command or an activity.
  enum class Control { kSavepoint, kRelease, kRollbackTo, kBegin, kCommit, kRollback };
  sqlite3_stmt* ControlStatement(Control step);
  void RunControl(Control step);
  // Rollback for the paths that are failing already: an error of its own is
  // not raised over theirs.
  void RollbackQuietly() noexcept;
  // The command's savepoint undone and released, quietly (see RollbackQuietly).
  void UndoSavepointQuietly() noexcept;
  template <class Body>
  Rows InSavepoint(bool needed, Body&& body);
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
  // The text a ReadCheck found stored instead of the one that ran.
  StoredRow found_;
  // What the catalogue's changes are, as this connection last looked.
  CatalogueWatch watch_;
  // The login a pooled connection checks again (RecheckLogin), the stored
  // hash it was last found with, and the watch's stamp at that check.
  std::unique_ptr<Login> recheck_;
  Text login_hash_;
  std::uint64_t login_stamp_ = 0;
  // Writes still to run in a transaction of their own, after a commit was
  // refused because another connection wrote meanwhile (see RunWrite).
  int writes_as_transactions_ = 0;
};

}  // namespace zv::sqlserver
