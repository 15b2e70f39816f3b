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
#include "platform/sqlserver/errors.h"
#include "platform/sqlserver/tsql/tsql.h"

struct sqlite3;
struct sqlite3_stmt;

namespace zv::sqlserver {

using automation::Text;
using automation::Variant;
using tsql::SqlType;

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

// One step of a procedure's body as it runs: a statement, the condition of an
// IF (when it does not hold, the body goes on at `next`), or the jump from the
// end of an IF's branch over its ELSE branch.
struct ProcedureStep {
  enum Kind : std::uint8_t { kRun, kTest, kJump };
  Kind kind = kRun;
  std::uint32_t statement = 0;  // kRun, kTest: the index into Procedure::statements
  std::uint32_t next = 0;       // kTest, kJump: the step to go on at
};

// A stored procedure as the catalogue keeps it. Read once for each text it
// has: every connection that finds the same name, declaration and body in its
// catalogue shares one, which never changes (see Connection::FindShared).
struct Procedure {
  Text name;
  // The catalogue's text of the declaration and of the body, as read.
  Text declaration_text;
  Text body_text;
  std::vector<ParameterInfo> parameters;
  // SQLite statements, in the order the body writes them, FOR XML AUTO taken
  // off; an IF's condition is here as a SELECT that answers 1 when it holds.
  std::vector<Text> statements;
  std::vector<bool> for_xml;  // for_xml[i]: statement i ended in FOR XML AUTO
  std::vector<ProcedureStep> steps;
  automation::NameIndex parameter_index;     // over the parameters' names
  // The position of a declared parameter (any case), or -1.
  std::int32_t IndexOf(std::string_view name) const noexcept { return parameter_index.Find(name); }
  // Whether this is what the catalogue's row of that text makes.
  bool HasText(std::string_view stored_name, std::string_view declaration,
               std::string_view body) const noexcept {
    return name == stored_name && declaration_text == declaration && body_text == body;
  }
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

// The columns of a result as the server hands them out: names as the
// statement or the T-SQL text spells them, declared types, and the index by
// name. Made once per prepared statement and shared by every result it gives,
// so it is never changed after it is made.
struct ResultLayout {
  ResultLayout();
  std::vector<ResultColumn> columns;
  std::vector<SqlType> types;  // the columns' types again, side by side
  automation::NameIndex index;
  // Unique in the process: a reader may keep what it worked out for a layout
  // (field positions) under this number, which no other layout ever has.
  std::uint64_t id;
};

// A value of a row as SQLite stores it, before the conversion to the column's
// declared type. Text views point into the statement or the store it came from
// and last as long as that row does.
struct StoredValue {
  enum Kind : std::uint8_t { kNull, kInteger, kReal, kText };
  Kind kind = kNull;
  std::int64_t integer = 0;
  double real = 0;
  std::string_view text;
};

// Column c of stmt's current row as stored. A VarChar column is always taken
// as text (SQLite's own text of a number), as ReadColumn takes it.
StoredValue Stored(sqlite3_stmt* stmt, int c, SqlType type);
// The value of the declared type, by ReadColumn's rules:
// ReadColumn(stmt, c, t) == ToVariant(Stored(stmt, c, t), t).
Variant ToVariant(const StoredValue& v, SqlType type);
// The same into *out; a text reuses the string *out holds.
void AssignVariant(const StoredValue& v, SqlType type, Variant* out);

// Rows read from a statement and kept compactly: per value a tag and the
// integer, real or text bytes, no Variant and no allocation of its own, in
// blocks that are never moved once written. Read-only once filled; a reader
// decodes one row at a time.
class RowStore {
 public:
  RowStore() = default;
  explicit RowStore(std::size_t columns) : columns_(columns) {}
  RowStore(RowStore&&) noexcept = default;
  RowStore& operator=(RowStore&&) noexcept = default;

  // Appends stmt's current row, each column read as types[c] is read.
  void Append(sqlite3_stmt* stmt, std::span<const SqlType> types);
  // Appends a row of values (count: the store's columns).
  void Append(std::span<const StoredValue> values);
  std::size_t size() const noexcept { return rows_.size(); }
  std::size_t columns() const noexcept { return columns_; }
  // Row r's values into *out (one per column); their texts point into the store.
  void Read(std::size_t r, std::vector<StoredValue>* out) const;
  // Bytes held, to size the next store of the same statement.
  std::size_t bytes() const noexcept { return bytes_; }
  // Room for about this many rows and bytes before the store grows.
  void Reserve(std::size_t rows, std::size_t bytes);

 private:
  char* Room(std::size_t n);
  std::size_t columns_ = 0;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t block_size_ = 0;  // of the last block
  std::size_t used_ = 0;        // bytes used in the last block
  std::size_t bytes_ = 0;
  std::size_t first_block_ = 0;    // the size Reserve asked for
  std::vector<const char*> rows_;  // where each row starts
  std::vector<StoredValue> scratch_;
};

class Connection;
struct StatementPlan;

// Texts copied into blocks that never move, all dropped at once: what a live
// cursor hands out of its current row.
class TextPins {
 public:
  std::string_view Copy(std::string_view text) {
    if (text.size() > size_ - used_) Grow(text.size());
    char* p = block_.get() + used_;
    std::memcpy(p, text.data(), text.size());
    used_ += text.size();
    return {p, text.size()};
  }
  // Drops every copy; the last block is kept for the next ones.
  void Clear() noexcept {
    used_ = 0;
    if (!full_.empty()) full_.clear();
  }

 private:
  void Grow(std::size_t n);
  std::unique_ptr<char[]> block_;
  std::size_t size_ = 0;
  std::size_t used_ = 0;
  std::vector<std::unique_ptr<char[]>> full_;  // earlier blocks of the same row
};

// A result read from its statement as the reader moves, rather than all at
// once: what the data layer's forward-only, read-only cursor stands on. It
// exists only for a single read-only statement run outside a transaction.
//
// Before the connection runs anything else (another command, a check, its own
// end), it reads the rest of every live cursor into the cursor's own memory,
// so a command never finds a statement of another still open and each
// command still commits on its own; the reader notices nothing: a text the
// cursor handed out of its current row is a copy of its own, so it lasts
// until the cursor moves or closes, whatever runs meanwhile. An error that a
// step raises is thrown by Next, at the row where it happened, and leaves the
// cursor at its end. A cursor is used on the thread of its connection.
class Cursor {
 public:
  ~Cursor();
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;

  const ResultLayout& layout() const noexcept { return *layout_; }
  bool AtRow() const noexcept { return at_row_; }
  // The current row's value of column c (AtRow must be true); a text views
  // memory that lasts until the cursor moves or closes. Inline: it is read
  // once per column of every row.
  StoredValue Value(int c) const {
    if (connection_) return Pinned(Stored(stmt_, c, layout_->types[static_cast<std::size_t>(c)]));
    return current_[static_cast<std::size_t>(c)];
  }
  // Value(columns[k]) made in values[k] for each k (an entry below 0 is
  // skipped): a row reader's columns in one call. Without `pinned`, while the
  // cursor reads from its statement a text views the statement's memory,
  // which lasts only until the cursor moves or the connection runs anything
  // else: for a reader that copies the row at once.
  void Values(std::span<const int> columns, StoredValue* values, bool pinned = true) const;
  // Moves to the next row (AtRow then says whether there is one).
  void Next();
  // The current row and every row after it, read into a store; the cursor
  // ends, but what it handed out of its current row stays valid until it is
  // closed or destroyed. An error met on the way is thrown, the rows read so
  // far dropped.
  RowStore ReadRest();
  // Ends the reading: the statement is given back, the cursor is at its end.
  void Close() noexcept;

 private:
  friend class Connection;
  Cursor(Connection* connection, StatementPlan* plan, std::shared_ptr<const ResultLayout> layout,
         const Text* procedure);
  // Reads the current row and the rest into memory and gives the statement back.
  void Detach() noexcept;
  void Release() noexcept;
  template <bool kPinned>
  void Fill(std::span<const int> columns, StoredValue* values) const;
  // A value of the statement's row with its text copied into pins_: the
  // statement's own memory goes as soon as it steps on.
  StoredValue Pinned(StoredValue v) const {
    if (v.kind == StoredValue::kText && !v.text.empty()) v.text = pins_.Copy(v.text);
    return v;
  }

  Connection* connection_;  // null once detached or closed
  StatementPlan* plan_;
  sqlite3_stmt* stmt_;
  std::shared_ptr<const ResultLayout> layout_;
  const Text* procedure_;  // the procedure's name for its errors; null for a text command
  bool at_row_ = true;
  // After Detach: the rows from the current one on, and an error met on the way.
  RowStore rest_;
  std::size_t next_ = 0;
  std::vector<StoredValue> current_;
  std::optional<automation::Error> error_;
  // The texts handed out of the statement's current row.
  mutable TextPins pins_;
};

// The first result of a command, as the data layer reads it: no layout when no
// statement gave rows; else either every row read (rows) or a live cursor.
struct Rows {
  std::shared_ptr<const ResultLayout> layout;
  RowStore rows;
  std::unique_ptr<Cursor> cursor;
};

// An argument as the data layer passes it, nothing copied: the name with its
// '@', the value, and the parameter's position if the caller knows it (-1:
// look it up). Both pointers must stay valid for the call.
struct ArgumentRef {
  std::string_view name;
  const Variant* value = nullptr;
  std::int32_t index = -1;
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

// Parses a procedure's parameter declaration ("@Key INT = NULL, @Name VARCHAR(50) = 'x'",
// one per line or comma-separated). Throws on a malformed declaration.
std::vector<ParameterInfo> ParseParameterList(std::string_view declaration);

// A T-SQL batch as it may be shown to an operator: its tokens as the server's
// lexer reads them, joined by single blanks, with every string literal written
// as <string> and every number as <number>, so nothing a caller put into the
// text survives but names, keywords and symbols. Comments are dropped. A text
// that does not lex is answered as "<text that does not lex>" as a whole.
Text WithoutLiterals(std::string_view text);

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
  friend class Cursor;
  explicit Connection(sqlite3* db);
  ProcedureEntry& FindEntry(std::string_view name);
  // Reads the procedure's row (by its lower-cased name): false when there is none.
  bool ReadProcedure(std::string_view key, Text* name, Text* declaration, Text* body);
  // Looks at whether the catalogue changed since the connection last looked
  // (by anyone: another connection, another process, this one writing
  // sys_procedures); when it did, every kept procedure is read again before
  // it next runs (catalogue_stamp_ moves on). current: the file's version as
  // this connection's pager holds it is current (a read transaction is open,
  // or the last step began one); otherwise a read is made to know.
  void Notice(bool current);
  // The entry, read again from the catalogue if it may have changed since it
  // was read: the same entry, holding what is stored. Throws when the
  // procedure is gone (the entry goes too).
  ProcedureEntry& Checked(ProcedureEntry& entry);
  // Checked's reading: the entry's row read again if the catalogue may have
  // changed since; a procedure gone leaves the entry as it was.
  enum class Reread { kSame, kReplaced, kGone };
  Reread ReadAgain(ProcedureEntry& entry);
  std::int64_t DataVersion();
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
  // The commit hook: while a write runs on its own (commit_check_ kArmed),
  // its commit goes through only if nobody wrote the file since the
  // procedures were last found stored.
  int OnCommit() noexcept;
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
  template <class Body>
  Rows InSavepoint(bool needed, Body&& body);
  // Runs one statement of a command into rows (the first result) or XML.
  // check (may be null): right after the statement's first step, whether
  // that procedure is still what is stored (StillStored); when it is not, the
  // statement is reset and the answer is false.
  bool RunStatement(StatementPlan& plan, const tsql::Statement* text, bool to_xml, Text* xml,
                    bool live, const Text* procedure, Rows* rows, ProcedureEntry* check = nullptr);
  // After a run that a replaced body might explain (it failed, or came to no
  // commit): the entry made what is stored now, and whether it is no longer
  // what ran (replaced, or gone: Checked then refuses it). False when the
  // catalogue cannot be read.
  bool Refreshed(ProcedureEntry& entry) noexcept;
  // Right after the first step of a body that only reads (stepped: its
  // statement): whether the procedure is still what is stored.
  bool StillStored(ProcedureEntry& entry, const StatementPlan& stepped);
  std::int64_t SchemaVersion();
  TextPlan& FindTextPlan(std::string_view text);
  StatementPlan& PreparedText(TextPlan& plan, std::size_t index);
  // Reads the rest of every live cursor into memory (see Cursor).
  void Settle() noexcept;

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
  sqlite3_stmt* data_version_ = nullptr;
  sqlite3_stmt* procedure_ = nullptr;
  sqlite3_stmt* login_ = nullptr;
  std::vector<Cursor*> live_;
  // What Notice last saw: the file's version as the pager counts it (every
  // change, this connection's too) and as data_version counts it (the
  // changes of others); set by the update hook when this connection writes
  // sys_procedures.
  unsigned file_version_ = 0;
  std::int64_t others_version_ = -1;
  bool procedures_written_ = false;
  // Where a write on its own stands with OnCommit: not one, one running,
  // one whose commit OnCommit let through, one whose commit it refused.
  enum class CommitCheck : std::uint8_t { kNone, kArmed, kPassed, kRefused };
  CommitCheck commit_check_ = CommitCheck::kNone;
  // Writes still to run in a transaction of their own, after a commit was
  // refused because another connection wrote meanwhile (see RunWrite).
  int writes_as_transactions_ = 0;
  // Moves on whenever the stored procedures may have changed: an entry read
  // at an earlier stamp is checked against its row before it runs again.
  std::uint64_t catalogue_stamp_ = 0;
};

// Binds v to parameter i of stmt by the storage rules: Long/Integer/Boolean as
// integer (true 1), Double as real, Currency as integer ten-thousandths, Date as
// ISO text "yyyy-mm-dd hh:mm:ss", Text as text, Null/Empty/Missing as NULL.
void BindVariant(sqlite3_stmt* stmt, int i, const Variant& v);

// Reads column c of the current row as its declared type (see the README of
// the database folder).
Variant ReadColumn(sqlite3_stmt* stmt, int c, SqlType type);

}  // namespace zv::sqlserver
