#include "platform/sqlserver/server.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/automation/conversions.h"
#include "platform/sqlserver/statement.h"
#include "platform/sqlserver/statement_steps.h"
#include "platform/sqlserver/values_inline.h"

namespace zv::sqlserver {

namespace {

// Whether the connection's last error was the storage failing (an I/O error,
// a full disk) rather than the SQL.
bool StorageFailed(sqlite3* db) {
  const int code = sqlite3_errcode(db) & 0xFF;
  return code == SQLITE_IOERR || code == SQLITE_FULL;
}

// After the storage failed while committing, the write-ahead log may hold the
// whole commit even so: its frames written, the sync that was to make them
// count failed. The connections that are open ignore them, but a process
// opening the catalogue after a crash would replay them and find committed
// what its caller was told had failed. Folding the log into the catalogue and
// truncating it drops them. When other connections are reading just then the
// log cannot be truncated; the next commit of any connection overwrites the
// frames instead, which leaves only the time until then.
void DropUncommittedLog(sqlite3* db) {
  sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
}

bool IsDirectory(const Text& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

Text WithoutLiterals(std::string_view text) {
  std::vector<tsql::Token> tokens;
  try {
    tokens = tsql::Lex(text);
  } catch (const automation::Error&) {
    return "<text that does not lex>";
  }
  Text out;
  for (const tsql::Token& t : tokens) {
    if (t.kind == tsql::TokenKind::End) break;
    if (!out.empty()) out += ' ';
    switch (t.kind) {
      case tsql::TokenKind::String:
        out += "<string>";
        break;
      case tsql::TokenKind::Number:
        out += "<number>";
        break;
      case tsql::TokenKind::QuotedName:
        out += '[';
        for (char c : t.value) out += c == ']' ? std::string("]]") : std::string(1, c);
        out += ']';
        break;
      default:
        out += t.value;
    }
  }
  return out;
}

// The table columns the translator asks for, read from the schema and kept
// until the schema changes.
class Connection::TableCatalog : public tsql::Catalog {
 public:
  explicit TableCatalog(sqlite3* db) : db_(db) {}
  ~TableCatalog() override { sqlite3_finalize(info_); }

  const std::vector<tsql::ColumnInfo>* Columns(std::string_view table) const override {
    std::string key = automation::LowerAscii(table);
    if (auto it = cache_.find(key); it != cache_.end()) return &it->second;
    sqlite3_stmt* q = Persistent(db_, &info_, "SELECT name, type FROM pragma_table_info(?1)");
    if (q == nullptr) Fail(sqlite3_errmsg(db_));
    const ResetOnExit reset(q);
    sqlite3_bind_text(q, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    std::vector<tsql::ColumnInfo> columns;
    while (sqlite3_step(q) == SQLITE_ROW) {
      columns.push_back(
          {reinterpret_cast<const char*>(sqlite3_column_text(q, 0)),
           tsql::ParseDeclaredType(reinterpret_cast<const char*>(sqlite3_column_text(q, 1)))});
    }
    if (columns.empty()) return nullptr;  // not remembered: the table may yet be made
    return &cache_.emplace(std::move(key), std::move(columns)).first->second;
  }

  // Forgets every table when the schema is no longer the one they were read from.
  void Refresh(std::int64_t version) {
    if (version != version_) cache_.clear();
    version_ = version;
  }

 private:
  sqlite3* db_;
  mutable sqlite3_stmt* info_ = nullptr;
  mutable std::unordered_map<std::string, std::vector<tsql::ColumnInfo>> cache_;
  std::int64_t version_ = -1;
};

// A stored procedure and its statements as this connection prepared them.
struct Connection::ProcedureEntry {
  ProcedureEntry(std::shared_ptr<const Procedure> procedure, std::uint64_t stamp)
      : proc(std::move(procedure)), checked(stamp) {
    for (std::size_t s = 0; s < proc->statements.size(); ++s)
      plans.push_back(std::make_unique<StatementPlan>());
    any_marked = std::find(proc->for_xml.begin(), proc->for_xml.end(), true) != proc->for_xml.end();
  }
  std::shared_ptr<const Procedure> proc;
  std::vector<std::unique_ptr<StatementPlan>> plans;  // one per statement
  bool any_marked = false;                            // a statement ends in FOR XML AUTO
  std::vector<Variant> values;                        // a run's parameter values
  std::vector<std::string> iso;                       // their dates as bound
  // Whether a run needs a savepoint (see NeedsSavepoint), and whether any
  // statement may write; worked out on the first run.
  std::optional<bool> needs_savepoint;
  std::optional<bool> writes;
  // The connection's catalogue stamp when the procedure was last found as stored.
  std::uint64_t checked;

  // The caller's arguments as the next run binds them (see TakeArguments).
  void Take(std::span<const ArgumentRef> arguments) {
    TakeArguments(*proc, arguments, &values, &iso);
  }
};

// A text command as translated, with its statements as prepared.
struct Connection::TextPlan {
  std::string text;
  tsql::Batch batch;
  std::vector<std::unique_ptr<StatementPlan>> plans;  // one per statement
};

namespace {
// Text commands whose translations a connection keeps.
constexpr std::size_t kTextPlans = 32;
}  // namespace

Connection::Connection(sqlite3* db)
    : db_(db), catalog_(std::make_unique<TableCatalog>(db)), watch_(db) {}

Connection::~Connection() {
  Settle();
  text_index_.clear();
  texts_.clear();
  text_once_.reset();
  last_entry_ = nullptr;
  procedures_.clear();
  catalog_.reset();
  for (sqlite3_stmt* s : control_) sqlite3_finalize(s);
  for (sqlite3_stmt* s : {schema_version_, procedure_, procedure_names_, login_})
    sqlite3_finalize(s);
  watch_.Close();
  sqlite3_close(db_);
}

std::unique_ptr<Connection> Connection::Open(const Login& login) {
  // A NUL would cut the path short where the system reads it.
  if (login.data_source.find('\0') != Text::npos || !IsDirectory(login.data_source))
    Fail("The data source does not exist or access is denied.");
  if (!IsPlainCatalogueName(login.catalog))
    Fail("The catalogue name \"" + login.catalog + "\" is not a plain name.");
  const Text path = CataloguePath(login.data_source, login.catalog);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    Fail("Cannot open database \"" + login.catalog + "\" requested by the login.");
  sqlite3* db = OpenCatalogueFile(path, false);
  std::unique_ptr<Connection> connection(new Connection(db));
  // The catalogue as it is now: the procedures and the login read from here
  // on are what is stored until its version moves.
  connection->watch_.Look(false);
  connection->Authenticate(login);
  return connection;
}

bool Connection::ReadLoginHash(const Text& uid, Text* hash) {
  sqlite3_stmt* q =
      Persistent(db_, &login_, "SELECT hash FROM sys_logins WHERE name = ?1 COLLATE NOCASE");
  if (q == nullptr) Fail("The catalogue holds no logins.");
  sqlite3_bind_text(q, 1, uid.data(), static_cast<int>(uid.size()), SQLITE_STATIC);
  const OneStep step(q, "The login could not be read: ");
  if (!step.row() || sqlite3_column_type(q, 0) == SQLITE_NULL) return false;
  *hash = step.TextAt(0);
  return true;
}

void Connection::Authenticate(const Login& login) {
  if (login.data_source.find('\0') != Text::npos || !IsPlainCatalogueName(login.catalog))
    LoginFailed(login.uid);
  Settle();
  Text stored;
  bool found = false;
  try {
    found = ReadLoginHash(login.uid, &stored);
  } catch (const automation::Error& e) {
    Fail("Cannot open database \"" + login.catalog +
         "\" requested by the login: " + e.description());
  }
  VerifyLogin(login, found ? &stored : nullptr);
}

void Connection::RecheckLogin(const Login& login) {
  recheck_ = std::make_unique<Login>(login);
  login_hash_.clear();
  login_stamp_ = watch_.stamp();
}

void Connection::CheckLoginAgain() {
  Text stored;
  const bool found = ReadLoginHash(recheck_->uid, &stored);
  if (!found || stored != login_hash_) {
    VerifyLogin(*recheck_, found ? &stored : nullptr);  // throws the login error when refused
    login_hash_ = std::move(stored);
  }
  login_stamp_ = watch_.stamp();
}

void Connection::Look(bool current) {
  watch_.Look(current);
  if (recheck_ && login_stamp_ != watch_.stamp()) CheckLoginAgain();
}

bool Connection::ReadProcedure(std::string_view key, StoredRow* row) {
  sqlite3_stmt* q =
      Persistent(db_, &procedure_,
                 "SELECT name, params, body FROM sys_procedures WHERE name = ?1 COLLATE NOCASE");
  if (q == nullptr) Fail("The catalogue holds no stored procedures.");
  sqlite3_bind_text(q, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
  const OneStep step(q, "The stored procedures could not be read: ");
  if (!step.row()) return false;
  row->name = step.TextAt(0);
  row->declaration = step.TextAt(1);
  row->body = step.TextAt(2);
  return true;
}

Connection::ProcedureEntry& Connection::FindEntry(std::string_view name) {
  // Discovery and then the run ask for the same procedure, spelt the same.
  if (last_entry_ != nullptr && name == last_name_) return *last_entry_;
  if (auto it = procedures_.find(name); it != procedures_.end()) {
    last_name_.assign(name);
    last_entry_ = it->second.get();
    return *last_entry_;
  }
  std::string key(name);
  StoredRow row;
  if (!ReadProcedure(key, &row))
    Fail("Could not find stored procedure '" + std::string(name) + "'.");
  auto entry = std::make_unique<ProcedureEntry>(
      SharedProcedure(std::move(row.name), std::move(row.declaration), std::move(row.body)),
      watch_.stamp());
  last_name_.assign(name);
  last_entry_ = procedures_.emplace(std::move(key), std::move(entry)).first->second.get();
  return *last_entry_;
}

Connection::Compared Connection::CompareWithStored(ProcedureEntry& entry, StoredRow* row) {
  if (entry.checked == watch_.stamp()) return Compared::kSame;
  if (!ReadProcedure(entry.proc->name, row)) return Compared::kGone;
  if (!entry.proc->HasText(row->name, row->declaration, row->body)) return Compared::kChanged;
  entry.checked = watch_.stamp();
  return Compared::kSame;
}

void Connection::Replace(ProcedureEntry& entry, StoredRow&& row) {
  // No cursor reads the old statements: every run settles cursors first.
  entry = ProcedureEntry(
      SharedProcedure(std::move(row.name), std::move(row.declaration), std::move(row.body)),
      watch_.stamp());
}

Connection::Compared Connection::Refresh(ProcedureEntry& entry) {
  StoredRow row;
  const Compared compared = CompareWithStored(entry, &row);
  if (compared == Compared::kChanged) Replace(entry, std::move(row));
  return compared;
}

Connection::ProcedureEntry& Connection::AsStored(ProcedureEntry& entry) {
  if (Refresh(entry) == Compared::kGone) Gone(entry);
  return entry;
}

void Connection::Gone(ProcedureEntry& entry) {
  const std::string gone = entry.proc->name;
  last_entry_ = nullptr;
  procedures_.erase(gone);
  Fail("Could not find stored procedure '" + gone + "'.");
}

const Procedure& Connection::FindProcedure(std::string_view name) {
  return *FindShared(name);
}

std::shared_ptr<const Procedure> Connection::FindShared(std::string_view name, bool as_stored_now) {
  Settle();
  ProcedureEntry* entry = &FindEntry(name);
  // Inside a transaction what is stored can be known without a read of its own.
  if (InTransaction()) {
    Look(sqlite3_txn_state(db_, "main") != SQLITE_TXN_NONE);
    entry = &AsStored(*entry);
  } else if (as_stored_now) {
    Look(false);
    entry = &AsStored(*entry);
  }
  return entry->proc;
}

StatementPlan& Connection::Prepared(ProcedureEntry& entry, std::size_t index) {
  StatementPlan& plan = *entry.plans[index];
  if (plan.prepared) return plan;
  const Procedure& proc = *entry.proc;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(db_, proc.statements[index].c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt,
                         nullptr) != SQLITE_OK) {
    std::string message = sqlite3_errmsg(db_);
    sqlite3_finalize(stmt);
    Fail("Procedure " + proc.name + ", statement " + std::to_string(index + 1) + ": " + message);
  }
  std::vector<std::int32_t> binds;
  for (int j = 1; j <= sqlite3_bind_parameter_count(stmt); ++j) {
    const char* pname = sqlite3_bind_parameter_name(stmt, j);
    const std::int32_t k = pname ? proc.IndexOf(pname) : -1;
    if (k < 0) {
      std::string used = pname ? pname : "?";
      sqlite3_finalize(stmt);
      Fail("Procedure " + proc.name + " uses the parameter " + used +
           ", which it does not declare.");
    }
    binds.push_back(k);
  }
  plan.stmt = stmt;
  plan.binds = std::move(binds);
  plan.read_only = stmt == nullptr || sqlite3_stmt_readonly(stmt) != 0;
  if (stmt != nullptr) {
    const Explained explained = Explain(db_, proc.statements[index]);
    plan.reaches_tables = explained.reaches_tables;
    plan.may_fail = explained.may_fail;
  } else {
    plan.reaches_tables = plan.may_fail = false;
  }
  plan.prepared = true;
  return plan;
}

bool Connection::NeedsSavepoint(ProcedureEntry& entry) {
  if (entry.needs_savepoint) return *entry.needs_savepoint;
  const Procedure& proc = *entry.proc;
  // Counted as if every statement reached the tables first: most bodies are
  // one statement, and then nothing needs preparing to know.
  std::vector<bool> reaches(proc.statements.size(), true);
  bool needed = false;
  if (MostReachingTables(proc, reaches) > 1) {
    std::vector<bool> writes(proc.statements.size()), may_fail(proc.statements.size());
    for (std::size_t s = 0; s < proc.statements.size(); ++s) {
      const StatementPlan& plan = Prepared(entry, s);  // one that does not prepare fails here
      reaches[s] = plan.reaches_tables;
      writes[s] = !plan.read_only;
      may_fail[s] = plan.may_fail;
    }
    needed = MostReachingTables(proc, reaches) > 1 || MayFailAfterAWrite(proc, writes, may_fail);
  }
  entry.needs_savepoint = needed;
  return needed;
}

bool Connection::Writes(ProcedureEntry& entry) {
  if (!entry.writes) {
    bool writes = false;
    for (std::size_t s = 0; s < entry.plans.size(); ++s)
      writes = !Prepared(entry, s).read_only || writes;  // each one prepared
    entry.writes = writes;
  }
  return *entry.writes;
}

bool Connection::ChangedSinceFound(ProcedureEntry& entry) noexcept {
  try {
    Look(false);
    return Refresh(entry) != Compared::kSame;  // one gone is refused where it runs again
  } catch (const automation::Error&) {
    return false;  // nothing more can be known: what happened stands
  }
}

bool Connection::MayWrite(ProcedureEntry*& entry) {
  try {
    return Writes(*entry);
  } catch (const automation::Error&) {
    // A statement that no longer prepares may be of a body no longer stored:
    // the stored one decides.
    if (!ChangedSinceFound(*entry)) throw;
  }
  return Writes(AsStored(*entry));  // a procedure gone is refused here
}

sqlite3_stmt* Connection::ControlStatement(Control step) {
  static constexpr const char* kSql[] = {"SAVEPOINT zv_command",
                                         "RELEASE zv_command",
                                         "ROLLBACK TO zv_command",
                                         "BEGIN IMMEDIATE",
                                         "COMMIT",
                                         "ROLLBACK"};
  const auto i = static_cast<std::size_t>(step);
  sqlite3_stmt* stmt = Persistent(db_, &control_[i], kSql[i]);
  if (stmt == nullptr) Fail(sqlite3_errmsg(db_));
  return stmt;
}

void Connection::RunControl(Control step) {
  sqlite3_stmt* stmt = ControlStatement(step);
  if (sqlite3_step(stmt) != SQLITE_DONE) {
    std::string message = sqlite3_errmsg(db_);
    sqlite3_reset(stmt);
    Fail(message);
  }
  sqlite3_reset(stmt);
}

void Connection::UndoSavepointQuietly() noexcept {
  // A failure such as an I/O error may already have rolled everything back;
  // then there is no savepoint left to return to.
  for (Control undo : {Control::kRollbackTo, Control::kRelease}) {
    try {
      RunControl(undo);
    } catch (const automation::Error&) {
    }
  }
}

// Each command that may write is one savepoint: all of it or nothing of it.
template <class Body>
Rows Connection::InSavepoint(bool needed, Body&& body) {
  if (!needed) {
    try {
      return body();
    } catch (...) {
      // A single statement commits on its own: when the storage failed, its
      // commit may be in the log as a failed release's would be.
      if (StorageFailed(db_) && sqlite3_get_autocommit(db_)) DropUncommittedLog(db_);
      throw;
    }
  }
  RunControl(Control::kSavepoint);
  try {
    Rows rows = body();
    RunControl(Control::kRelease);
    return rows;
  } catch (...) {
    const bool storage_failed = StorageFailed(db_);
    UndoSavepointQuietly();
    if (storage_failed && sqlite3_get_autocommit(db_)) DropUncommittedLog(db_);
    throw;
  }
}

bool Connection::CheckRead(ProcedureEntry& entry, ReadCheck* check, bool current) {
  check->pending = false;
  current = current || sqlite3_txn_state(db_, "main") != SQLITE_TXN_NONE;
  Look(current);
  Compared compared = CompareWithStored(entry, &found_);
  if (compared == Compared::kSame) return true;
  if (sqlite3_get_autocommit(db_)) {
    // Held from here on, the read shows the text its run will run. A read
    // begun by a statement of this run is held as it is; with none begun
    // yet, the savepoint's read begins at the row read again now.
    RunControl(Control::kSavepoint);
    if (!current) {
      compared = ReadProcedure(entry.proc->name, &found_) ? Compared::kChanged : Compared::kGone;
    }
  }
  check->changed = true;
  check->gone = compared == Compared::kGone;
  return false;
}

bool Connection::RunStatement(StatementPlan& plan, const tsql::Statement* text,
                              const StatementRun& how, Rows* rows, ProcedureEntry* entry,
                              ReadCheck* check) {
  sqlite3_stmt* stmt = plan.stmt;
  ResetOnExit reset(stmt);
  int rc = sqlite3_step(stmt);
  if (check && check->pending && plan.reaches_tables && !CheckRead(*entry, check, true))
    return false;
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) FailStep(stmt, how.procedure);
  // The first step prepared it anew if the schema changed: read the layout then.
  plan.ReadLayout(text);
  const std::size_t ncols = plan.layout->columns.size();
  const bool first_result = ncols > 0 && !rows->layout;
  if (first_result) rows->layout = plan.layout;
  if (how.xml) {
    plan.WriteXml(rc, text, how.xml, how.procedure);
  } else if (first_result && how.live && rc == SQLITE_ROW) {
    // The statement stays on its first row; the cursor reads on from there.
    rows->cursor.reset(new Cursor(&live_, stmt, plan.layout, how.procedure));
    reset.Keep();
  } else if (first_result) {
    rows->rows = plan.ReadRows(rc, how.procedure);
  } else {
    plan.StepToEnd(rc, how.procedure);
  }
  return true;
}

Rows Connection::RunBody(ProcedureEntry& entry, const StatementRun& how, ReadCheck* check) {
  const Procedure& proc = *entry.proc;
  Rows rows;
  for (std::size_t at = 0; at < proc.steps.size();) {
    const ProcedureStep& step = proc.steps[at];
    if (step.kind == ProcedureStep::kJump) {
      at = step.next;
      continue;
    }
    StatementPlan& plan = Prepared(entry, step.statement);
    sqlite3_stmt* stmt = plan.stmt;
    // The values stay in the entry until its next run, which settles any
    // cursor on these statements first: they are bound where they lie.
    for (std::size_t j = 0; j < plan.binds.size(); ++j) {
      const auto k = static_cast<std::size_t>(plan.binds[j]);
      BindInPlace(stmt, static_cast<int>(j + 1), entry.values[k], &entry.iso[k]);
    }
    if (step.kind == ProcedureStep::kTest) {
      const ResetOnExit reset(stmt);
      const int rc = sqlite3_step(stmt);
      if (check && check->pending && plan.reaches_tables && !CheckRead(entry, check, true))
        return {};
      if (rc != SQLITE_ROW) FailStep(stmt, &proc.name);
      at = sqlite3_column_int(stmt, 0) == 1 ? at + 1 : step.next;
      continue;
    }
    StatementRun statement = how;
    const bool to_xml = how.xml && sqlite3_column_count(stmt) > 0 &&
                        (proc.for_xml[step.statement] || (!entry.any_marked && !rows.layout));
    if (!to_xml) statement.xml = nullptr;
    if (!RunStatement(plan, nullptr, statement, &rows, &entry, check)) return {};
    ++at;
  }
  if (check && check->pending && !CheckRead(entry, check, false)) return {};
  return rows;
}

Rows Connection::RunInTransaction(ProcedureEntry& entry, std::span<const ArgumentRef> arguments,
                                  const RunOptions& options) {
  // The transaction's read shows what is stored until it ends (an
  // activity's began as a writer): known without a read of its own.
  Look(sqlite3_txn_state(db_, "main") != SQLITE_TXN_NONE);
  ProcedureEntry& stored = AsStored(entry);
  stored.Take(arguments);
  const StatementRun how{&stored.proc->name, options.xml};
  return InSavepoint(NeedsSavepoint(stored), [&] { return RunBody(stored, how, nullptr); });
}

namespace {
// Writes that run in a transaction of their own after one whose commit was
// refused (another connection had written).
constexpr int kWritesAsTransactions = 64;
}  // namespace

Rows Connection::RunWrite(ProcedureEntry& entry, std::span<const ArgumentRef> arguments,
                          const RunOptions& options) {
  // The road is chosen from the text as stored (read again only when the
  // catalogue changed since it was last found stored).
  ProcedureEntry& stored = AsStored(entry);
  if (writes_as_transactions_ == 0 && !NeedsSavepoint(stored)) {
    if (std::optional<Rows> rows = RunCommittingOnItsOwn(stored, arguments, options))
      return std::move(*rows);
  } else if (writes_as_transactions_ > 0) {
    --writes_as_transactions_;
  }
  return RunInItsOwnTransaction(stored, arguments, options);
}

std::optional<Rows> Connection::RunCommittingOnItsOwn(ProcedureEntry& entry,
                                                      std::span<const ArgumentRef> arguments,
                                                      const RunOptions& options) {
  // All or nothing as its one statement that reaches the tables is (nothing
  // that could fail runs after its write), it runs as that statement commits
  // on its own, with nothing around it. The commit hook lets the commit
  // through only when nobody changed the file since the last look, so what
  // committed ran as stored; otherwise it is undone, and the text as stored
  // runs in a transaction of its own. While others write, refusals would
  // waste work: for a while after one, writes go straight there.
  Text* xml = options.xml;
  const std::size_t xml_size = xml ? xml->size() : 0;
  entry.Take(arguments);
  const StatementRun how{&entry.proc->name, xml};
  watch_.ArmCommitCheck();
  try {
    Rows rows = InSavepoint(false, [&] { return RunBody(entry, how, nullptr); });
    if (watch_.TakeCommitCheck() == CatalogueWatch::CommitCheck::kPassed) {
      watch_.AfterOwnCommit();
      return rows;
    }
    // Nothing committed, so nothing was written (its conditions chose no
    // write): what ran is checked now instead.
    if (!ChangedSinceFound(entry)) return rows;
  } catch (...) {
    switch (watch_.TakeCommitCheck()) {
      case CatalogueWatch::CommitCheck::kRefused:
        writes_as_transactions_ = kWritesAsTransactions;
        break;
      case CatalogueWatch::CommitCheck::kPassed:
        throw;  // its write committed: it never runs again
      default:
        // Nothing committed. A failure that what is stored might not have
        // met (a statement of a body replaced meanwhile) runs it as stored.
        if (!ChangedSinceFound(entry)) throw;
    }
  }
  if (xml) xml->resize(xml_size);
  return std::nullopt;
}

Rows Connection::RunInItsOwnTransaction(ProcedureEntry& entry,
                                        std::span<const ArgumentRef> arguments,
                                        const RunOptions& options) {
  // Begun as a writer, nobody else writes until it ends: what is stored is
  // known at once, and stays so for the whole run.
  Begin();
  try {
    Look(true);
    ProcedureEntry& stored = AsStored(entry);
    stored.Take(arguments);
    Rows rows = RunBody(stored, {&stored.proc->name, options.xml}, nullptr);
    Commit();  // rolled back, and thrown, when it fails
    return rows;
  } catch (...) {
    // A failure such as an I/O error may already have rolled it back.
    const bool storage_failed = StorageFailed(db_);
    RollbackQuietly();
    if (storage_failed) DropUncommittedLog(db_);
    throw;
  }
}

Rows Connection::RunRead(ProcedureEntry& entry, std::span<const ArgumentRef> arguments,
                         const RunOptions& options) {
  Text* xml = options.xml;
  const std::size_t xml_size = xml ? xml->size() : 0;
  entry.Take(arguments);
  // A body that reads with several statements reads the catalogue once, in
  // a savepoint; so does a run after a check found the text changed.
  bool held = NeedsSavepoint(entry);
  if (held) RunControl(Control::kSavepoint);
  try {
    for (;;) {
      // A cursor may read on from the statement of a procedure that is one
      // read-only statement, outside any transaction.
      const StatementRun how{&entry.proc->name, xml,
                             options.live && !xml && !held && entry.proc->steps.size() <= 1};
      ReadCheck check;
      Rows rows = RunBody(entry, how, &check);
      if (!check.changed) {
        if (held) RunControl(Control::kRelease);
        return rows;
      }
      // The run stopped at its check with nothing read, and the read the
      // check was made in is held: the text it holds runs in it.
      held = true;
      if (xml) xml->resize(xml_size);
      if (check.gone) Gone(entry);
      Replace(entry, std::move(found_));
      if (Writes(entry)) {
        held = false;
        RunControl(Control::kRelease);
        return RunInItsOwnTransaction(entry, arguments, options);
      }
      entry.Take(arguments);
    }
  } catch (...) {
    if (held) UndoSavepointQuietly();
    throw;
  }
}

Rows Connection::RunProcedure(std::string_view name, std::span<const ArgumentRef> arguments,
                              const RunOptions& options) {
  Settle();
  ProcedureEntry* entry = &FindEntry(name);
  Text* xml = options.xml;
  const std::size_t xml_size = xml ? xml->size() : 0;
  try {
    if (!sqlite3_get_autocommit(db_)) return RunInTransaction(*entry, arguments, options);
    if (MayWrite(entry)) return RunWrite(*entry, arguments, options);
    return RunRead(*entry, arguments, options);
  } catch (...) {
    if (xml) xml->resize(xml_size);
    throw;
  }
}

// Both schemas' versions in one step: the main one, and the temporary one
// where a batch's #tables live.
std::int64_t Connection::SchemaVersion() {
  sqlite3_stmt* q = Persistent(db_, &schema_version_,
                               "SELECT (SELECT schema_version FROM main.pragma_schema_version), "
                               "(SELECT schema_version FROM temp.pragma_schema_version)");
  if (q == nullptr) return -1;
  const ResetOnExit reset(q);
  if (sqlite3_step(q) != SQLITE_ROW) return -1;
  return sqlite3_column_int64(q, 0) * 1000003 + sqlite3_column_int64(q, 1);
}

Connection::TextPlan& Connection::FindTextPlan(std::string_view text) {
  // A translation holds while the schema it was made against does.
  const std::int64_t version = SchemaVersion();
  catalog_->Refresh(version);
  if (version != text_schema_ || version < 0) {
    text_index_.clear();
    texts_.clear();
    text_schema_ = version;
  }
  if (auto it = text_index_.find(text); it != text_index_.end()) {
    texts_.splice(texts_.begin(), texts_, it->second);
    return **texts_.begin();
  }
  auto plan = std::make_unique<TextPlan>();
  plan->text = std::string(text);
  plan->batch = tsql::Translate(text, *catalog_);
  for (std::size_t s = 0; s < plan->batch.statements.size(); ++s)
    plan->plans.push_back(std::make_unique<StatementPlan>());
  // A batch that makes #tables changes the schema each time it runs: it is
  // translated each time.
  if (!plan->batch.temp_tables.empty()) {
    text_once_ = std::move(plan);
    return *text_once_;
  }
  if (texts_.size() >= kTextPlans) {
    text_index_.erase(texts_.back()->text);
    texts_.pop_back();
  }
  texts_.push_front(std::move(plan));
  text_index_.emplace(texts_.front()->text, texts_.begin());
  return *texts_.front();
}

StatementPlan& Connection::PreparedText(TextPlan& text, std::size_t index) {
  StatementPlan& plan = *text.plans[index];
  if (plan.prepared) return plan;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(db_, text.batch.statements[index].sql.c_str(), -1,
                         SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
    std::string message = sqlite3_errmsg(db_);
    sqlite3_finalize(stmt);
    Fail(message);
  }
  plan.stmt = stmt;
  plan.read_only = stmt == nullptr || sqlite3_stmt_readonly(stmt) != 0;
  plan.prepared = true;
  return plan;
}

Rows Connection::RunText(std::string_view text, std::span<const Variant> markers,
                         const RunOptions& options) {
  if (text.find('\0') != std::string_view::npos ||
      std::any_of(markers.begin(), markers.end(), HoldsNul))
    Fail("A text command and its parameters cannot hold a NUL character.");
  Settle();
  // A text runs no stored text to check, but a pooled connection's login is
  // checked before it as before any command.
  if (recheck_) Look(sqlite3_txn_state(db_, "main") != SQLITE_TXN_NONE);
  TextPlan& plan = FindTextPlan(text);
  struct DropTemps {
    sqlite3* db;
    const std::vector<Text>& names;
    ~DropTemps() {
      for (const Text& name : names) {
        std::string sql = "DROP TABLE IF EXISTS temp." + tsql::QuoteName(name);
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
      }
    }
  } drop{db_, plan.batch.temp_tables};
  Text* xml = options.xml;
  const std::size_t xml_size = xml ? xml->size() : 0;
  try {
    const std::vector<tsql::Statement>& statements = plan.batch.statements;
    const bool one_read =
        statements.empty() || (statements.size() == 1 && plan.batch.temp_tables.empty() &&
                               PreparedText(plan, 0).read_only);
    const bool live = options.live && one_read && !xml && sqlite3_get_autocommit(db_) != 0;
    return InSavepoint(!one_read, [&] {
      Rows rows;
      for (std::size_t s = 0; s < statements.size(); ++s) {
        const tsql::Statement& st = statements[s];
        StatementPlan& sp = PreparedText(plan, s);
        if (sp.stmt == nullptr) continue;
        for (std::size_t b = 0; b < st.binds.size(); ++b) {
          const tsql::Bind& bind = st.binds[b];
          if (bind.marker_index < 0) {
            BindVariant(sp.stmt, static_cast<int>(b + 1), bind.literal);
          } else if (bind.marker_index < static_cast<int>(markers.size())) {
            BindVariant(sp.stmt, static_cast<int>(b + 1), markers[bind.marker_index]);
          } else {
            Fail("No value given for one or more required parameters.");
          }
        }
        RunStatement(sp, &st, {nullptr, st.for_xml ? xml : nullptr, live}, &rows);
      }
      return rows;
    });
  } catch (...) {
    if (xml) xml->resize(xml_size);
    throw;
  }
}

namespace {

// The rows of a result as Variants, for the callers that want them so.
Result ToResult(Rows&& rows) {
  Result result;
  if (!rows.layout) return result;
  result.has_rows = true;
  result.columns = rows.layout->columns;
  const std::vector<SqlType>& types = rows.layout->types;
  result.values.reserve(rows.rows.size() * types.size());
  std::vector<StoredValue> row;
  for (std::size_t r = 0; r < rows.rows.size(); ++r) {
    rows.rows.Read(r, &row);
    for (std::size_t c = 0; c < types.size(); ++c)
      result.values.push_back(ToVariant(row[c], types[c]));
  }
  return result;
}

}  // namespace

Result Connection::ExecuteProcedure(std::string_view name, std::span<const Argument> arguments,
                                    Text* xml) {
  std::vector<ArgumentRef> refs;
  refs.reserve(arguments.size());
  for (const Argument& a : arguments) refs.push_back({a.name, &a.value});
  RunOptions options;
  options.xml = xml;
  return ToResult(RunProcedure(name, refs, options));
}

Result Connection::ExecuteText(std::string_view text, std::span<const Variant> markers, Text* xml) {
  RunOptions options;
  options.xml = xml;
  return ToResult(RunText(text, markers, options));
}

std::vector<Text> Connection::CheckProcedures() {
  Settle();
  std::vector<Text> names, problems;
  {
    sqlite3_stmt* q =
        Persistent(db_, &procedure_names_, "SELECT name FROM sys_procedures ORDER BY name");
    if (q == nullptr) Fail("The catalogue holds no stored procedures.");
    const ResetOnExit reset(q);
    while (sqlite3_step(q) == SQLITE_ROW)
      names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)));
  }
  watch_.Look(false);  // the procedures as stored now, whatever was kept
  for (const Text& name : names) {
    try {
      ProcedureEntry& entry = AsStored(FindEntry(name));
      for (std::size_t s = 0; s < entry.proc->statements.size(); ++s) Prepared(entry, s);
    } catch (const automation::Error& e) {
      problems.push_back(name + ": " + e.description());
    }
  }
  return problems;
}

void Connection::Begin() {
  RunControl(Control::kBegin);
}

void Connection::Commit() {
  // What others wrote before this transaction's read began is noticed now,
  // so that the version after the commit tells only of this commit (nobody
  // else writes while a writer's transaction goes on; a change after a
  // reader's began shows at the next read).
  bool noticed = false;
  try {
    watch_.Look(sqlite3_txn_state(db_, "main") != SQLITE_TXN_NONE);
    noticed = true;
  } catch (const automation::Error&) {
    // Then the next Notice asks data_version, as after any change.
  }
  sqlite3_stmt* commit = ControlStatement(Control::kCommit);
  if (sqlite3_step(commit) == SQLITE_DONE) {
    sqlite3_reset(commit);
    if (noticed) watch_.AfterOwnCommit();
    return;
  }
  const std::string message = sqlite3_errmsg(db_);
  const bool storage_failed = StorageFailed(db_);
  sqlite3_reset(commit);
  RollbackQuietly();
  if (storage_failed) DropUncommittedLog(db_);
  Fail(message);
}

void Connection::Rollback() {
  if (!sqlite3_get_autocommit(db_)) RunControl(Control::kRollback);
}

void Connection::RollbackQuietly() noexcept {
  try {
    Rollback();
  } catch (const automation::Error&) {
    // A failure that ended the transaction already left nothing to undo.
  }
}

bool Connection::InTransaction() const noexcept {
  return sqlite3_get_autocommit(db_) == 0;
}

void Connection::Savepoint(const Text& name) {
  Exec(db_, ("SAVEPOINT " + tsql::QuoteName(name)).c_str());
}

void Connection::ReleaseSavepoint(const Text& name) {
  Exec(db_, ("RELEASE " + tsql::QuoteName(name)).c_str());
}

void Connection::RollbackToSavepoint(const Text& name) {
  const std::string quoted = tsql::QuoteName(name);
  Exec(db_, ("ROLLBACK TO " + quoted + "; RELEASE " + quoted).c_str());
}

}  // namespace zv::sqlserver
