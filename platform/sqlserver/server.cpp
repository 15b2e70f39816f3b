#include "platform/sqlserver/server.h"
#include "platform/sqlserver/password_functions.h"

#include <fcntl.h>
#include <sodium.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <unordered_set>

#include "platform/automation/conversions.h"

namespace zv::sqlserver {

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Runs SQL that returns no rows; throws the connection's message on failure.
void Exec(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    Fail(text);
  }
}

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

// A statement finalized when it goes out of scope.
struct StatementGuard {
  sqlite3_stmt* stmt = nullptr;
  ~StatementGuard() { sqlite3_finalize(stmt); }
};

bool IsDirectory(const Text& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A catalogue name names a file inside the data source: no separators, no way out.
bool IsPlainName(const Text& name) {
  if (name.empty() || name[0] == '.') return false;
  return name.find_first_of("/\\:") == Text::npos && name.find('\0') == Text::npos;
}

// Logins verified by this process, held as keyed hashes so the credentials
// never sit in the cache in clear.
class VerifiedLogins {
 public:
  VerifiedLogins() { crypto_generichash_keygen(key_); }
  std::string Digest(const Login& login) const {
    std::string material =
        login.data_source + '\0' + login.catalog + '\0' + Lower(login.uid) + '\0' + login.pwd;
    unsigned char out[crypto_generichash_BYTES];
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(material.data()),
                       material.size(), key_, sizeof key_);
    sodium_memzero(material.data(), material.size());
    return std::string(reinterpret_cast<const char*>(out), sizeof out);
  }
  bool Contains(const std::string& digest) {
    std::lock_guard lock(mutex_);
    return digests_.count(digest) != 0;
  }
  void Add(std::string digest) {
    std::lock_guard lock(mutex_);
    digests_.insert(std::move(digest));
  }

 private:
  unsigned char key_[crypto_generichash_KEYBYTES];
  std::mutex mutex_;
  std::unordered_set<std::string> digests_;
};

VerifiedLogins& Verified() {
  static VerifiedLogins* logins = [] {
    if (sodium_init() < 0) Fail("The password library could not start.");
    return new VerifiedLogins;
  }();
  return *logins;
}

[[noreturn]] void LoginFailed(const Text& uid) {
  throw automation::Error(kLoginError, kErrorSource, "Login failed for user '" + uid + "'.");
}

void CheckLogin(sqlite3* db, const Login& login) {
  StatementGuard q;
  if (sqlite3_prepare_v2(db, "SELECT hash FROM sys_logins WHERE name = ?1 COLLATE NOCASE", -1,
                         &q.stmt, nullptr) != SQLITE_OK)
    Fail("Cannot open database \"" + login.catalog +
         "\" requested by the login: it holds no logins.");
  sqlite3_bind_text(q.stmt, 1, login.uid.data(), static_cast<int>(login.uid.size()),
                    SQLITE_TRANSIENT);
  if (sqlite3_step(q.stmt) != SQLITE_ROW) LoginFailed(login.uid);
  const char* hash = reinterpret_cast<const char*>(sqlite3_column_text(q.stmt, 0));
  if (hash == nullptr || crypto_pwhash_str_verify(hash, login.pwd.data(), login.pwd.size()) != 0)
    LoginFailed(login.uid);
}

// Statements of a body, split where SQLite itself sees a complete statement,
// so a ';' inside a literal or a comment does not split.
std::vector<Text> SplitStatements(std::string_view body) {
  std::vector<Text> out;
  std::string current;
  for (char c : body) {
    current += c;
    if (c == ';' && sqlite3_complete(current.c_str())) {
      out.push_back(current);
      current.clear();
    }
  }
  if (current.find_first_not_of(" \t\r\n") != std::string::npos) {
    current += ';';
    if (!sqlite3_complete(current.c_str())) Fail("A procedure body ends inside a statement.");
    out.push_back(current);
  }
  // Drop statements that are only blanks or comments.
  std::erase_if(out, [](const Text& s) { return s.find_first_not_of(" \t\r\n;") == Text::npos; });
  return out;
}

// Takes a trailing "FOR XML AUTO" off a statement; true when there was one.
bool TakeForXml(Text* statement) {
  std::string lower = Lower(*statement);
  std::size_t end = lower.find_last_not_of(" \t\r\n;");
  if (end == std::string::npos) return false;
  static const std::string kTail = "auto";
  if (end + 1 < kTail.size() || lower.compare(end + 1 - kTail.size(), kTail.size(), kTail) != 0)
    return false;
  // Walk back over "xml" and "for" with blanks between.
  std::size_t pos = end + 1 - kTail.size();
  auto back_word = [&](const std::string& word) {
    std::size_t p = pos;
    while (p > 0 && std::isspace(static_cast<unsigned char>(lower[p - 1]))) --p;
    if (p == pos || p < word.size() || lower.compare(p - word.size(), word.size(), word) != 0)
      return false;
    pos = p - word.size();
    return true;
  };
  if (!back_word("xml") || !back_word("for")) return false;
  if (pos > 0 && !std::isspace(static_cast<unsigned char>(lower[pos - 1]))) return false;
  *statement = statement->substr(0, pos) + ";";
  return true;
}

// The declared type to which a parameter's value is converted before binding.
Variant ToDeclared(const Variant& v, const ParameterInfo& p) {
  using namespace automation;
  if (v.IsNull() || v.IsEmpty() || v.IsMissing()) return Variant::Null();
  switch (p.type) {
    case SqlType::Int:
      return ToLong(v);
    case SqlType::SmallInt:
      return ToInteger(v);
    case SqlType::Bit:
      return ToBoolean(v);
    case SqlType::Money:
      return ToCurrency(v);
    case SqlType::Float:
      return ToDouble(v);
    case SqlType::DateTime:
      // A text that is no date reaches the procedure as it is, so that the
      // procedure can test it (datetime(@p) IS NULL) rather than the call fail.
      if (v.holds<Text>()) {
        auto d = ParseDate(v.as<Text>());
        return d ? Variant(*d) : v;
      }
      return ToDate(v);
    case SqlType::VarChar:
      return ToText(v);
    case SqlType::Unknown:
      break;
  }
  return v;
}

// The number of characters (code points) of a UTF-8 text: every byte that
// does not continue a sequence starts one.
std::size_t CodePoints(std::string_view text) {
  std::size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

bool HoldsNul(const Variant& v) {
  return v.holds<Text>() && v.as<Text>().find('\0') != Text::npos;
}

// A caller's value for a declared parameter, as it will be bound. A text with
// a NUL is refused whatever the type: SQLite's text functions (length, trim,
// substr, GLOB, LIKE) read a text only up to its first NUL, so a procedure
// checking its argument would check a part and use the whole, and no FOR XML
// text can carry the character. A text longer than VARCHAR(n) is refused
// rather than cut. Neither message holds the value.
Variant ToArgument(const Variant& v, const ParameterInfo& p, const Procedure& proc) {
  if (HoldsNul(v))
    Fail("The value of " + p.name + " of procedure " + proc.name +
         " holds a NUL character, which no parameter accepts.");
  Variant out;
  try {
    out = ToDeclared(v, p);
  } catch (const automation::Error& e) {
    throw automation::Error(e.number(), kErrorSource,
                            automation::StandardDescription(e.number()) + ": the value of " +
                                p.name + " of procedure " + proc.name + " does not convert.");
  }
  if (p.type == SqlType::VarChar && p.size > 0 && out.holds<Text>() &&
      CodePoints(out.as<Text>()) > static_cast<std::size_t>(p.size))
    Fail("String or binary data would be truncated: the value of " + p.name + " of procedure " +
         proc.name + " is longer than its declared VARCHAR(" + std::to_string(p.size) +
         "). Nothing was written.");
  return out;
}

Text IsoDateTime(automation::Date d) {
  Text iso = automation::FormatIsoDateTime(d);
  std::replace(iso.begin(), iso.end(), 'T', ' ');
  return iso;
}

SqlType DeclaredType(sqlite3_stmt* stmt, int c) {
  const char* decl = sqlite3_column_decltype(stmt, c);
  return decl ? tsql::ParseDeclaredType(decl) : SqlType::Unknown;
}

// Steps stmt to the end, appending its rows to *result when it is the first
// statement with a result (and to *xml_rows when given). Throws the
// connection's message on failure; the statement is reset in every case.
std::size_t Drain(sqlite3* db, sqlite3_stmt* stmt, const std::vector<SqlType>* declared,
                  Result* result, std::vector<std::vector<Variant>>* xml_rows,
                  const std::string& where, std::size_t rows_hint = 0) {
  const int ncols = sqlite3_column_count(stmt);
  const bool capture = ncols > 0 && !result->has_rows;
  std::vector<SqlType> types(ncols);
  for (int c = 0; c < ncols; ++c) {
    types[c] =
        declared && c < static_cast<int>(declared->size()) && (*declared)[c] != SqlType::Unknown
            ? (*declared)[c]
            : DeclaredType(stmt, c);
  }
  if (capture) {
    result->has_rows = true;
    result->values.reserve(rows_hint * static_cast<std::size_t>(ncols));
    result->columns.resize(ncols);
    for (int c = 0; c < ncols; ++c) {
      result->columns[c].name = sqlite3_column_name(stmt, c);
      result->columns[c].type = types[c];
    }
  }
  std::size_t rows = 0;
  for (;; ++rows) {
    int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) {
      std::string message = sqlite3_errmsg(db);
      sqlite3_reset(stmt);
      Fail(where + message);
    }
    if (xml_rows) {
      auto& row = xml_rows->emplace_back();
      row.reserve(ncols);
      for (int c = 0; c < ncols; ++c) row.push_back(ReadColumn(stmt, c, types[c]));
    } else if (capture) {
      for (int c = 0; c < ncols; ++c) result->values.push_back(ReadColumn(stmt, c, types[c]));
    }
  }
  sqlite3_reset(stmt);
  return rows;
}

// The FOR XML AUTO shape of a procedure's statement: one element per source
// table in the order its columns first appear; a computed column joins the
// element of the column before it (the first element when it leads).
tsql::Statement XmlShapeOf(sqlite3_stmt* stmt) {
  tsql::Statement shape;
  tsql::XmlShape xml;
  const int ncols = sqlite3_column_count(stmt);
  std::vector<int> element(ncols, -1);
  for (int c = 0; c < ncols; ++c) {
    const char* table = sqlite3_column_table_name(stmt, c);
    if (table == nullptr) continue;
    auto it = std::find(xml.elements.begin(), xml.elements.end(), Text(table));
    element[c] = static_cast<int>(it - xml.elements.begin());
    if (it == xml.elements.end()) xml.elements.emplace_back(table);
  }
  if (xml.elements.empty()) xml.elements.emplace_back("row");
  int previous = 0;
  for (int c = 0; c < ncols; ++c) {
    if (element[c] < 0) element[c] = previous;
    previous = element[c];
    Text name = sqlite3_column_name(stmt, c);
    xml.columns.push_back({element[c], name});
    shape.result.push_back({name, DeclaredType(stmt, c)});
  }
  shape.for_xml = std::move(xml);
  return shape;
}

}  // namespace

void Fail(std::string description) {
  throw automation::Error(kProviderError, kErrorSource, std::move(description));
}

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

Text CataloguePath(const Text& data_source, const Text& catalog) {
  Text dir = data_source;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir + "/" + catalog + ".db";
}

// Makes the empty file of a new catalogue, readable and writable by its owner
// only: SQLite would make it 0644 less the umask, and the file holds every
// record and every login's hash. Its -wal and -shm files copy its mode. An
// existing file is left as it is.
void CreateOwnerOnly(const Text& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (errno == EEXIST) return;
    Fail("The catalogue file cannot be created.");
  }
  const bool ok = ::fchmod(fd, 0600) == 0;
  ::close(fd);
  if (!ok) {
    ::unlink(path.c_str());
    Fail("The catalogue file cannot be made private to its owner.");
  }
}

sqlite3* OpenCatalogueFile(const Text& path, bool create) {
  if (create) CreateOwnerOnly(path);
  sqlite3* db = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    Fail("The catalogue file cannot be opened.");
  }
  try {
    sqlite3_extended_result_codes(db, 1);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    sqlite3_busy_timeout(db, 5000);
    Exec(db, "PRAGMA foreign_keys=ON; PRAGMA journal_mode=WAL;");
    if (!tsql::RegisterFunctions(db)) Fail("The T-SQL functions could not be registered.");
    RegisterPasswordFunctions(db);
  } catch (...) {
    sqlite3_close(db);
    throw;
  }
  return db;
}

std::vector<ParameterInfo> ParseParameterList(std::string_view text) {
  std::vector<ParameterInfo> out;
  std::size_t i = 0;
  auto skip = [&] {
    while (i < text.size() && (std::isspace(static_cast<unsigned char>(text[i])) || text[i] == ','))
      ++i;
  };
  auto word = [&] {
    std::size_t start = i;
    while (i < text.size() &&
           (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_' || text[i] == '@'))
      ++i;
    return std::string(text.substr(start, i - start));
  };
  auto blanks = [&] {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  };
  for (skip(); i < text.size(); skip()) {
    if (text.compare(i, 2, "--") == 0) {
      while (i < text.size() && text[i] != '\n') ++i;
      continue;
    }
    ParameterInfo p;
    p.default_value = Variant::Null();
    if (text[i] != '@') Fail("A parameter declaration must start with '@'.");
    p.name = word();
    if (p.name.size() < 2) Fail("A parameter declaration has no name.");
    blanks();
    std::string type = word();
    p.type = tsql::ParseDeclaredType(type);
    if (p.type == SqlType::Unknown) Fail("Parameter " + p.name + " has an unknown type.");
    blanks();
    if (i < text.size() && text[i] == '(') {
      std::size_t close = text.find(')', i);
      if (close == std::string_view::npos) Fail("Parameter " + p.name + " has an open '('.");
      std::string size(text.substr(i + 1, close - i - 1));
      p.size = Lower(size) == "max" ? 0 : std::atoi(size.c_str());
      i = close + 1;
      blanks();
    }
    if (i < text.size() && text[i] == '=') {
      ++i;
      blanks();
      p.has_default = true;
      if (i < text.size() && (text[i] == '\'' || text[i] == '"')) {
        char quote = text[i++];
        std::string value;
        for (;; ++i) {
          if (i >= text.size()) Fail("Parameter " + p.name + " has an unclosed default.");
          if (text[i] == quote) {
            if (i + 1 < text.size() && text[i + 1] == quote) {
              value += quote;
              ++i;
              continue;
            }
            ++i;
            break;
          }
          value += text[i];
        }
        p.default_value = ToDeclared(Variant(value), p);
      } else {
        std::size_t start = i;
        while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) &&
               text[i] != ',')
          ++i;
        std::string value(text.substr(start, i - start));
        if (value.empty()) Fail("Parameter " + p.name + " has an empty default.");
        if (Lower(value) == "null") {
          p.default_value = Variant::Null();
        } else {
          try {
            p.default_value = ToDeclared(Variant(value), p);
          } catch (const automation::Error&) {
            Fail("Parameter " + p.name + " has a default that is no " + type + ".");
          }
        }
      }
    }
    blanks();
    // Anything else on the line (OUTPUT, a comment) is not supported: say so.
    if (i < text.size() && text[i] != ',' && text[i] != '\n' && text[i] != '\r' &&
        text.compare(i, 2, "--") != 0)
      Fail("Parameter " + p.name + " has text after its declaration.");
    for (const auto& q : out)
      if (SameName(q.name, p.name)) Fail("Parameter " + p.name + " is declared twice.");
    out.push_back(std::move(p));
  }
  return out;
}

void BindVariant(sqlite3_stmt* stmt, int i, const Variant& v) {
  switch (v.type()) {
    case automation::VarType::Integer:
      sqlite3_bind_int(stmt, i, v.as<std::int16_t>());
      break;
    case automation::VarType::Long:
      sqlite3_bind_int(stmt, i, v.as<std::int32_t>());
      break;
    case automation::VarType::Boolean:
      sqlite3_bind_int(stmt, i, v.as<bool>() ? 1 : 0);
      break;
    case automation::VarType::Double:
      sqlite3_bind_double(stmt, i, v.as<double>());
      break;
    case automation::VarType::Currency:
      sqlite3_bind_int64(stmt, i, v.as<automation::Currency>().scaled);
      break;
    case automation::VarType::Date: {
      Text iso = IsoDateTime(v.as<automation::Date>());
      sqlite3_bind_text(stmt, i, iso.data(), static_cast<int>(iso.size()), SQLITE_TRANSIENT);
      break;
    }
    case automation::VarType::Text: {
      const Text& t = v.as<Text>();
      sqlite3_bind_text(stmt, i, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
      break;
    }
    case automation::VarType::Object:
      throw automation::MakeError(automation::errors::kTypeMismatch);
    default:
      sqlite3_bind_null(stmt, i);
  }
}

Variant ReadColumn(sqlite3_stmt* stmt, int c, SqlType type) {
  const int storage = sqlite3_column_type(stmt, c);
  if (storage == SQLITE_NULL) return Variant::Null();
  auto text = [&] {
    return Text(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                static_cast<std::size_t>(sqlite3_column_bytes(stmt, c)));
  };
  const std::int64_t i = storage == SQLITE_INTEGER ? sqlite3_column_int64(stmt, c) : 0;
  const bool fits32 = i >= std::numeric_limits<std::int32_t>::min() &&
                      i <= std::numeric_limits<std::int32_t>::max();
  switch (type) {
    case SqlType::Int:
      if (storage == SQLITE_INTEGER && fits32) return static_cast<std::int32_t>(i);
      break;
    case SqlType::SmallInt:
      if (storage == SQLITE_INTEGER && i >= -32768 && i <= 32767)
        return static_cast<std::int16_t>(i);
      break;
    case SqlType::Bit:
      if (storage == SQLITE_INTEGER) return i != 0;
      break;
    case SqlType::Money:
      if (storage == SQLITE_INTEGER) return automation::Currency{i};
      if (storage == SQLITE_FLOAT)
        return automation::Currency{std::llround(sqlite3_column_double(stmt, c) * 10000.0)};
      break;
    case SqlType::DateTime:
      if (storage == SQLITE_TEXT) {
        std::string_view t(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)),
                           static_cast<std::size_t>(sqlite3_column_bytes(stmt, c)));
        if (auto d = automation::ParseDate(t)) return *d;
        return Text(t);
      }
      break;
    case SqlType::VarChar:
      return text();
    case SqlType::Float:
      if (storage == SQLITE_INTEGER || storage == SQLITE_FLOAT)
        return sqlite3_column_double(stmt, c);
      break;
    case SqlType::Unknown:
      break;
  }
  switch (storage) {
    case SQLITE_INTEGER:
      if (fits32) return static_cast<std::int32_t>(i);
      return static_cast<double>(i);
    case SQLITE_FLOAT:
      return sqlite3_column_double(stmt, c);
    default:
      return text();
  }
}

// The table columns the translator asks for, read from the schema and kept
// until the schema changes.
class Connection::TableCatalog : public tsql::Catalog {
 public:
  explicit TableCatalog(sqlite3* db) : db_(db) {}
  ~TableCatalog() override { sqlite3_finalize(info_); }

  const std::vector<tsql::ColumnInfo>* Columns(std::string_view table) const override {
    std::string key = Lower(table);
    if (auto it = cache_.find(key); it != cache_.end()) return &it->second;
    if (!info_ && sqlite3_prepare_v2(db_, "SELECT name, type FROM pragma_table_info(?1)", -1,
                                     &info_, nullptr) != SQLITE_OK)
      Fail(sqlite3_errmsg(db_));
    sqlite3_bind_text(info_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    std::vector<tsql::ColumnInfo> columns;
    while (sqlite3_step(info_) == SQLITE_ROW) {
      columns.push_back(
          {reinterpret_cast<const char*>(sqlite3_column_text(info_, 0)),
           tsql::ParseDeclaredType(reinterpret_cast<const char*>(sqlite3_column_text(info_, 1)))});
    }
    sqlite3_reset(info_);
    if (columns.empty()) return nullptr;  // not remembered: the table may yet be made
    return &cache_.emplace(std::move(key), std::move(columns)).first->second;
  }

  // Forgets every table when the main or the temporary schema changed.
  void Refresh() {
    std::int64_t version = SchemaVersion("main") * 1000003 + SchemaVersion("temp");
    if (version != version_) cache_.clear();
    version_ = version;
  }

 private:
  std::int64_t SchemaVersion(const char* schema) {
    StatementGuard q;
    std::string sql = std::string("PRAGMA ") + schema + ".schema_version";
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &q.stmt, nullptr) != SQLITE_OK) return 0;
    return sqlite3_step(q.stmt) == SQLITE_ROW ? sqlite3_column_int64(q.stmt, 0) : 0;
  }
  sqlite3* db_;
  mutable sqlite3_stmt* info_ = nullptr;
  mutable std::unordered_map<std::string, std::vector<tsql::ColumnInfo>> cache_;
  std::int64_t version_ = -1;
};

Connection::Connection(sqlite3* db) : db_(db), catalog_(std::make_unique<TableCatalog>(db)) {}

Connection::~Connection() {
  catalog_.reset();
  for (auto& [name, list] : statements_)
    for (PreparedStatement& s : list) sqlite3_finalize(s.stmt);
  sqlite3_close(db_);
}

std::unique_ptr<Connection> Connection::Open(const Login& login) {
  // A NUL would cut the path short where the system reads it.
  if (login.data_source.find('\0') != Text::npos || !IsDirectory(login.data_source))
    Fail("The data source does not exist or access is denied.");
  if (!IsPlainName(login.catalog))
    Fail("The catalogue name \"" + login.catalog + "\" is not a plain name.");
  const Text path = CataloguePath(login.data_source, login.catalog);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    Fail("Cannot open database \"" + login.catalog + "\" requested by the login.");
  VerifiedLogins& verified = Verified();
  sqlite3* db = OpenCatalogueFile(path, false);
  std::unique_ptr<Connection> connection(new Connection(db));
  std::string digest = verified.Digest(login);
  if (!verified.Contains(digest)) {
    CheckLogin(db, login);
    verified.Add(std::move(digest));
  }
  return connection;
}

void Connection::Verify(const Login& login) {
  VerifiedLogins& verified = Verified();
  if (verified.Contains(verified.Digest(login))) return;
  Open(login);
}

const Procedure& Connection::FindProcedure(std::string_view name) {
  std::string key = Lower(name);
  if (auto it = procedures_.find(key); it != procedures_.end()) return it->second;
  StatementGuard q;
  if (sqlite3_prepare_v2(db_,
                         "SELECT name, params, body FROM sys_procedures WHERE name = ?1 COLLATE "
                         "NOCASE",
                         -1, &q.stmt, nullptr) != SQLITE_OK)
    Fail("The catalogue holds no stored procedures.");
  sqlite3_bind_text(q.stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  if (sqlite3_step(q.stmt) != SQLITE_ROW)
    Fail("Could not find stored procedure '" + std::string(name) + "'.");
  Procedure proc;
  proc.name = reinterpret_cast<const char*>(sqlite3_column_text(q.stmt, 0));
  proc.parameters =
      ParseParameterList(reinterpret_cast<const char*>(sqlite3_column_text(q.stmt, 1)));
  proc.statements = SplitStatements(reinterpret_cast<const char*>(sqlite3_column_text(q.stmt, 2)));
  for (Text& s : proc.statements) proc.for_xml.push_back(TakeForXml(&s));
  statements_[key].assign(proc.statements.size(), {});
  return procedures_.emplace(std::move(key), std::move(proc)).first->second;
}

Connection::PreparedStatement& Connection::Prepared(const Procedure& proc, std::size_t index) {
  auto& list = statements_[Lower(proc.name)];
  if (list.size() != proc.statements.size()) list.assign(proc.statements.size(), {});
  if (list[index].stmt) return list[index];
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(db_, proc.statements[index].c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt,
                         nullptr) != SQLITE_OK) {
    std::string message = sqlite3_errmsg(db_);
    sqlite3_finalize(stmt);
    Fail("Procedure " + proc.name + ", statement " + std::to_string(index + 1) + ": " + message);
  }
  for (int j = 1; j <= sqlite3_bind_parameter_count(stmt); ++j) {
    const char* pname = sqlite3_bind_parameter_name(stmt, j);
    bool declared =
        pname && std::any_of(proc.parameters.begin(), proc.parameters.end(),
                             [&](const ParameterInfo& p) { return SameName(p.name, pname); });
    if (!declared) {
      std::string used = pname ? pname : "?";
      sqlite3_finalize(stmt);
      Fail("Procedure " + proc.name + " uses the parameter " + used +
           ", which it does not declare.");
    }
  }
  list[index].stmt = stmt;
  return list[index];
}

void Connection::RunSavepoint(const char* sql) {
  Exec(db_, sql);
}

template <class Body>
Result Connection::InSavepoint(Body&& body) {
  RunSavepoint("SAVEPOINT zv_command");
  try {
    Result result = body();
    RunSavepoint("RELEASE zv_command");
    return result;
  } catch (...) {
    const bool storage_failed = StorageFailed(db_);
    // A failure such as an I/O error may already have rolled everything back;
    // then there is no savepoint left to return to.
    sqlite3_exec(db_, "ROLLBACK TO zv_command; RELEASE zv_command", nullptr, nullptr, nullptr);
    if (storage_failed && sqlite3_get_autocommit(db_)) DropUncommittedLog(db_);
    throw;
  }
}

Result Connection::ExecuteProcedure(std::string_view name, std::span<const Argument> arguments,
                                    Text* xml) {
  const Procedure& proc = FindProcedure(name);
  // Every value is converted before anything runs, so a bad value changes nothing.
  std::vector<Variant> values;
  values.reserve(proc.parameters.size());
  for (const auto& p : proc.parameters) values.push_back(p.default_value);
  for (const Argument& a : arguments) {
    auto it = std::find_if(proc.parameters.begin(), proc.parameters.end(),
                           [&](const ParameterInfo& p) { return SameName(p.name, a.name); });
    if (it == proc.parameters.end())
      Fail(a.name + " is not a parameter for procedure " + proc.name + ".");
    values[it - proc.parameters.begin()] = ToArgument(a.value, *it, proc);
  }
  const bool any_marked =
      std::find(proc.for_xml.begin(), proc.for_xml.end(), true) != proc.for_xml.end();
  return InSavepoint([&] {
    Result result;
    for (std::size_t s = 0; s < proc.statements.size(); ++s) {
      PreparedStatement& prepared = Prepared(proc, s);
      sqlite3_stmt* stmt = prepared.stmt;
      if (stmt == nullptr) continue;  // only a comment
      for (int j = 1; j <= sqlite3_bind_parameter_count(stmt); ++j) {
        const char* pname = sqlite3_bind_parameter_name(stmt, j);
        for (std::size_t k = 0; k < proc.parameters.size(); ++k)
          if (SameName(proc.parameters[k].name, pname)) BindVariant(stmt, j, values[k]);
      }
      const bool to_xml = xml && sqlite3_column_count(stmt) > 0 &&
                          (proc.for_xml[s] || (!any_marked && !result.has_rows));
      std::vector<std::vector<Variant>> rows;
      std::string where = "Procedure " + proc.name + ": ";
      if (to_xml) {
        tsql::Statement shape = XmlShapeOf(stmt);
        std::vector<SqlType> types;
        for (const auto& c : shape.result) types.push_back(c.type);
        Drain(db_, stmt, &types, &result, &rows, where);
        tsql::WriteXmlAuto(shape, rows, xml);
      } else {
        prepared.rows_hint = Drain(db_, stmt, nullptr, &result, nullptr, where, prepared.rows_hint);
      }
      sqlite3_clear_bindings(stmt);
    }
    return result;
  });
}

Result Connection::ExecuteText(std::string_view text, std::span<const Variant> markers, Text* xml) {
  if (text.find('\0') != std::string_view::npos ||
      std::any_of(markers.begin(), markers.end(), HoldsNul))
    Fail("A text command and its parameters cannot hold a NUL character.");
  catalog_->Refresh();
  tsql::Batch batch = tsql::Translate(text, *catalog_);
  struct DropTemps {
    sqlite3* db;
    const std::vector<Text>& names;
    ~DropTemps() {
      for (const Text& name : names) {
        std::string quoted;
        for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        std::string sql = "DROP TABLE IF EXISTS temp.\"" + quoted + "\"";
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
      }
    }
  } drop{db_, batch.temp_tables};
  return InSavepoint([&] {
    Result result;
    for (const tsql::Statement& st : batch.statements) {
      StatementGuard q;
      if (sqlite3_prepare_v2(db_, st.sql.c_str(), -1, &q.stmt, nullptr) != SQLITE_OK)
        Fail(sqlite3_errmsg(db_));
      if (q.stmt == nullptr) continue;
      for (std::size_t b = 0; b < st.binds.size(); ++b) {
        const tsql::Bind& bind = st.binds[b];
        if (bind.marker_index < 0) {
          BindVariant(q.stmt, static_cast<int>(b + 1), bind.literal);
        } else if (bind.marker_index < static_cast<int>(markers.size())) {
          BindVariant(q.stmt, static_cast<int>(b + 1), markers[bind.marker_index]);
        } else {
          Fail("No value given for one or more required parameters.");
        }
      }
      std::vector<SqlType> types;
      for (const auto& c : st.result) types.push_back(c.type);
      if (xml && st.for_xml) {
        std::vector<std::vector<Variant>> rows;
        Drain(db_, q.stmt, &types, &result, &rows, "");
        tsql::WriteXmlAuto(st, rows, xml);
      } else {
        const bool had_rows = result.has_rows;
        Drain(db_, q.stmt, &types, &result, nullptr, "");
        if (!had_rows && result.has_rows && result.columns.size() == st.result.size())
          for (std::size_t c = 0; c < st.result.size(); ++c)
            result.columns[c].name = st.result[c].name;
      }
    }
    return result;
  });
}

std::vector<Text> Connection::CheckProcedures() {
  std::vector<Text> names, problems;
  {
    StatementGuard q;
    if (sqlite3_prepare_v2(db_, "SELECT name FROM sys_procedures ORDER BY name", -1, &q.stmt,
                           nullptr) != SQLITE_OK)
      Fail("The catalogue holds no stored procedures.");
    while (sqlite3_step(q.stmt) == SQLITE_ROW)
      names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(q.stmt, 0)));
  }
  for (const Text& name : names) {
    try {
      const Procedure& proc = FindProcedure(name);
      for (std::size_t s = 0; s < proc.statements.size(); ++s) Prepared(proc, s);
    } catch (const automation::Error& e) {
      problems.push_back(name + ": " + e.description());
    }
  }
  return problems;
}

void Connection::Begin() {
  Exec(db_, "BEGIN IMMEDIATE");
}

void Connection::Commit() {
  if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) return;
  const std::string message = sqlite3_errmsg(db_);
  const bool storage_failed = StorageFailed(db_);
  if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  if (storage_failed) DropUncommittedLog(db_);
  Fail(message);
}

void Connection::Rollback() {
  if (!sqlite3_get_autocommit(db_)) Exec(db_, "ROLLBACK");
}

bool Connection::InTransaction() const noexcept {
  return sqlite3_get_autocommit(db_) == 0;
}

namespace {
std::string QuotedName(const Text& name) {
  std::string out = "\"";
  for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}
}  // namespace

void Connection::Savepoint(const Text& name) {
  Exec(db_, ("SAVEPOINT " + QuotedName(name)).c_str());
}

void Connection::ReleaseSavepoint(const Text& name) {
  Exec(db_, ("RELEASE " + QuotedName(name)).c_str());
}

void Connection::RollbackToSavepoint(const Text& name) {
  const std::string quoted = QuotedName(name);
  Exec(db_, ("ROLLBACK TO " + quoted + "; RELEASE " + quoted).c_str());
}

}  // namespace zv::sqlserver
