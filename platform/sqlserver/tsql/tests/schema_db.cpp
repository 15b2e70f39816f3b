/*
 * Loads the table files into an in-memory SQLite database and runs translated T-SQL batches on it.
 * Run passes a batch through Translate, which looks up columns in the ConnectionCatalog, and
 * RunTranslated then prepares, binds and steps each statement in turn. BindValue and ReadValue
 * convert between Variant and SQLite's storage classes in opposite directions, so a change to one
 * storage form concerns both. The catalogue and the runner share one connection, which SchemaDb
 * owns and closes.
 */
#include "platform/sqlserver/tsql/tests/schema_db.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/automation/conversions.h"
#include "platform/automation/error.h"

namespace zv::sqlserver::tsql::testing {
namespace {

// The source names the call that failed, so that a caller can tell text that
// SQLite refuses to compile from a statement that fails as it runs.
[[noreturn]] void Fail(sqlite3* db, const char* call = "sqlite") {
  // SQLite keeps only the message of the latest call on the connection, so Fail has to come right
  // after the call that failed.
  throw automation::Error(kCommandError, call, sqlite3_errmsg(db));
}

std::string Lower(std::string_view s) {
  std::string out(s);
  // The cast matters: std::tolower is undefined for a negative char, which bytes beyond ASCII can
  // be.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::filesystem::path TablesDir() {
  // The environment variable overrides the directory fixed at build time.
  if (const char* dir = std::getenv("ZV_SOURCE_DIR"))
    return std::filesystem::path(dir) / "database/tables";
  return ZV_TABLES_DIR;
}

sqlite3* OpenSchema() {
  sqlite3* db = nullptr;
  if (sqlite3_open(":memory:", &db) != SQLITE_OK) Fail(db);
  // With both settings off, a double-quoted name that matches no column is an error instead of
  // silently becoming a string.
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
  // Comes before the table files, so that their statements can use the registered collation and
  // functions.
  if (!RegisterFunctions(db)) Fail(db);
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(TablesDir()))
    if (entry.path().extension() == ".sql") files.push_back(entry.path());
  // A directory is listed in no particular order; sorting makes the files load in the same
  // sequence each time.
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    char* message = nullptr;
    if (sqlite3_exec(db, text.str().c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      // The message is copied before it is freed, and the connection is closed here because no
      // SchemaDb exists yet whose destructor would do it.
      std::string what = file.filename().string() + ": " + (message ? message : "");
      sqlite3_free(message);
      sqlite3_close(db);
      throw automation::Error(kCommandError, "sqlite", what);
    }
  }
  return db;
}

// Finalizes on every way out, exceptions included. SQLite refuses to close a connection that still
// has open statements, and finalizing a null pointer does nothing.
struct Stmt {
  sqlite3_stmt* p = nullptr;
  ~Stmt() { sqlite3_finalize(p); }
};

}  // namespace

// Names are folded to lower case for the cache, so "Client" and "CLIENT" share an entry. An entry
// is never refreshed: a table altered after its first lookup keeps its old columns here.
const std::vector<ColumnInfo>* ConnectionCatalog::Columns(std::string_view table) const {
  const std::string key = Lower(table);
  if (auto it = cache_.find(key); it != cache_.end()) return &it->second;
  Stmt q;
  if (sqlite3_prepare_v2(db_, "SELECT name, type FROM pragma_table_info(?1)", -1, &q.p, nullptr) !=
      SQLITE_OK)
    Fail(db_);
  sqlite3_bind_text(q.p, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  std::vector<ColumnInfo> columns;
  while (sqlite3_step(q.p) == SQLITE_ROW)
    columns.push_back(
        {reinterpret_cast<const char*>(sqlite3_column_text(q.p, 0)),
         ParseDeclaredType(reinterpret_cast<const char*>(sqlite3_column_text(q.p, 1)))});
  if (columns.empty()) return nullptr;
  // An unordered_map does not move its elements when it grows, so pointers handed out earlier stay
  // valid.
  return &cache_.emplace(key, std::move(columns)).first->second;
}

void BindValue(sqlite3_stmt* stmt, int i, const Variant& v) {
  using automation::VarType;
  switch (v.type()) {
    case VarType::Integer:
      sqlite3_bind_int(stmt, i, v.as<std::int16_t>());
      break;
    case VarType::Long:
      sqlite3_bind_int(stmt, i, v.as<std::int32_t>());
      break;
    case VarType::Boolean:
      sqlite3_bind_int(stmt, i, v.as<bool>() ? 1 : 0);
      break;
    case VarType::Double:
      sqlite3_bind_double(stmt, i, v.as<double>());
      break;
    case VarType::Currency:
      // Currency goes in as its scaled integer, so 12.5 is stored as 125000.
      sqlite3_bind_int64(stmt, i, v.as<automation::Currency>().scaled);
      break;
    case VarType::Date: {
      std::string iso = automation::FormatIsoDateTime(v.as<automation::Date>());
      // Offset 10 is the place between date and time. A blank there gives the form of the stored
      // dates, and as SQLite compares them as text, another separator would break equality and
      // order.
      iso[10] = ' ';
      // SQLITE_TRANSIENT makes SQLite take a copy, since iso is gone before the statement runs.
      sqlite3_bind_text(stmt, i, iso.data(), static_cast<int>(iso.size()), SQLITE_TRANSIENT);
      break;
    }
    case VarType::Text: {
      const auto& t = v.as<automation::Text>();
      sqlite3_bind_text(stmt, i, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
      break;
    }
    default:
      sqlite3_bind_null(stmt, i);
  }
}

Variant ReadValue(sqlite3_stmt* stmt, int c, SqlType type) {
  const int storage = sqlite3_column_type(stmt, c);
  if (storage == SQLITE_NULL) return Variant::Null();
  const sqlite3_int64 i = sqlite3_column_int64(stmt, c);
  auto text = [&] {
    return automation::Text(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                            static_cast<std::size_t>(sqlite3_column_bytes(stmt, c)));
  };
  // The declared type applies only if the stored value has the matching storage class. Otherwise
  // control leaves the switch and the storage class decides: a real in a Money column comes back
  // as a Double, and a DateTime text that does not parse comes back as text.
  switch (type) {
    case SqlType::Int:
    case SqlType::SmallInt:
      if (storage == SQLITE_INTEGER) return static_cast<std::int32_t>(i);
      break;
    case SqlType::Bit:
      if (storage == SQLITE_INTEGER) return i != 0;
      break;
    case SqlType::Money:
      if (storage == SQLITE_INTEGER) return automation::Currency{i};
      break;
    case SqlType::DateTime:
      if (storage == SQLITE_TEXT) {
        if (auto d = automation::ParseDate(text())) return *d;
      }
      break;
    case SqlType::Float:
      return sqlite3_column_double(stmt, c);
    default:
      break;
  }
  if (storage == SQLITE_INTEGER) return static_cast<std::int32_t>(i);
  if (storage == SQLITE_FLOAT) return sqlite3_column_double(stmt, c);
  return text();
}

// db_ is declared before catalog_ and so is set first; the catalogue needs the open connection.
SchemaDb::SchemaDb() : db_(OpenSchema()), catalog_(db_) {}

SchemaDb::~SchemaDb() {
  sqlite3_close(db_);
}

void SchemaDb::Exec(std::string_view sql) {
  if (sqlite3_exec(db_, std::string(sql).c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
    Fail(db_);
}

Outcome SchemaDb::Run(std::string_view batch, const std::vector<Variant>& markers) {
  return RunTranslated(Translate(batch, catalog_), markers);
}

Outcome SchemaDb::RunTranslated(const Batch& batch, const std::vector<Variant>& markers) {
  // Declared ahead of the loop, so the temporary tables are dropped after the last statement is
  // finalized, and also when one throws. Errors of the drop itself are ignored, as a destructor
  // must not throw during unwinding.
  struct DropTemps {
    sqlite3* db;
    const std::vector<automation::Text>& names;
    ~DropTemps() {
      for (const auto& name : names) {
        std::string sql = "DROP TABLE IF EXISTS temp." + QuoteName(name);
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
      }
    }
  } drop{db_, batch.temp_tables};
  Outcome out;
  bool have_rows = false;
  for (const Statement& st : batch.statements) {
    Stmt q;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db_, st.sql.data(), static_cast<int>(st.sql.size()), &q.p, &tail) !=
        SQLITE_OK)
      Fail(db_, "sqlite3_prepare");
    // SQLite compiles only the first statement and points tail at the rest. A null statement means
    // there was nothing but blanks or comments; a tail short of the end means more text followed.
    if (q.p == nullptr || tail != st.sql.data() + st.sql.size())
      throw automation::Error(kCommandError, "sqlite3_prepare",
                              "syntax error: the text is not exactly one statement");
    for (std::size_t b = 0; b < st.binds.size(); ++b) {
      const Bind& bind = st.binds[b];
      // A negative marker index means that the value is a literal from the batch itself; otherwise
      // it picks the caller's marker. SQLite numbers its parameters from 1, hence b + 1.
      const Variant& value = bind.marker_index < 0 ? bind.literal : markers.at(bind.marker_index);
      BindValue(q.p, static_cast<int>(b + 1), value);
    }
    std::vector<std::vector<Variant>> rows;
    int rc;
    while ((rc = sqlite3_step(q.p)) == SQLITE_ROW) {
      std::vector<Variant> row;
      for (std::size_t c = 0; c < st.result.size(); ++c)
        row.push_back(ReadValue(q.p, static_cast<int>(c), st.result[c].type));
      rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) Fail(db_, "sqlite3_step");
    // XML from several statements is appended to one text. Of the other results only the first
    // with columns is kept, even if it has no rows; later ones still run to the end, but their
    // rows are discarded.
    if (st.for_xml) {
      WriteXmlAuto(st, rows, &out.xml);
    } else if (!st.result.empty() && !have_rows) {
      have_rows = true;
      out.columns = st.result;
      out.rows = std::move(rows);
    }
  }
  return out;
}

}  // namespace zv::sqlserver::tsql::testing
