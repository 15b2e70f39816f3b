#include "platform/sqlserver/catalogue.h"

#include <fcntl.h>
#include <sodium.h>
#include <sqlite3.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "platform/registry/registry.h"
#include "platform/sqlserver/server.h"

namespace zv::sqlserver {

namespace fs = std::filesystem;

namespace {

std::string Trim(std::string_view s) {
  std::size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return "";
  std::size_t e = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(b, e - b + 1));
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("Cannot read " + path.string() + ".");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<fs::path> SqlFiles(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return out;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file() && entry.path().extension() == ".sql") out.push_back(entry.path());
  std::sort(out.begin(), out.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
  return out;
}

void ExecScript(sqlite3* db, const std::string& sql, const std::string& label) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    Fail(label + ": " + text);
  }
}

void EnsureSodium() {
  if (sodium_init() < 0) Fail("The password library could not start.");
}

constexpr const char* kServerTables =
    "CREATE TABLE sys_logins(name TEXT PRIMARY KEY COLLATE NOCASE, hash TEXT NOT NULL);"
    "CREATE TABLE sys_procedures(name TEXT PRIMARY KEY COLLATE NOCASE, params TEXT NOT NULL,"
    " body TEXT NOT NULL);";

// The declared length of a text column: n of VARCHAR(n), CHAR(n), NVARCHAR(n)
// or NCHAR(n); 0 for VARCHAR(MAX), TEXT and every type that is not text.
std::size_t DeclaredLength(std::string_view declared) {
  const std::string type = Upper(std::string(declared));
  const std::size_t open = type.find('(');
  if (open == std::string::npos) return 0;
  const std::string name = Trim(type.substr(0, open));
  if (name != "VARCHAR" && name != "CHAR" && name != "NVARCHAR" && name != "NCHAR") return 0;
  const std::size_t close = type.find(')', open);
  if (close == std::string::npos) return 0;
  const std::string size = Trim(type.substr(open + 1, close - open - 1));
  if (size.empty() || size.find_first_not_of("0123456789") != std::string::npos) return 0;
  return static_cast<std::size_t>(std::stoul(size));
}

std::string QuotedText(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

// SQLite keeps a declared length as decoration and would store a megabyte in
// a VARCHAR(100). Every table of the schema gets two triggers that make each
// declared length a bound, counted in characters as the server counts them:
// a longer value fails the insert or update, names its table and column
// (never the value), and the statement's savepoint undoes what the command
// wrote. Nothing is ever cut short. Answers how many tables the schema made.
std::size_t AddLengthChecks(sqlite3* db) {
  std::vector<std::string> tables;
  {
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT name FROM sqlite_schema WHERE type = 'table' "
                       "AND substr(name, 1, 7) <> 'sqlite_' AND substr(name, 1, 4) <> 'sys_' "
                       "ORDER BY name",
                       -1, &q, nullptr);
    while (sqlite3_step(q) == SQLITE_ROW)
      tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)));
    sqlite3_finalize(q);
  }
  sqlite3_stmt* info = nullptr;
  sqlite3_prepare_v2(db, "SELECT name, type FROM pragma_table_info(?1)", -1, &info, nullptr);
  std::string sql;
  for (const std::string& table : tables) {
    std::string checks, columns;
    sqlite3_bind_text(info, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(info) == SQLITE_ROW) {
      const std::string column = reinterpret_cast<const char*>(sqlite3_column_text(info, 0));
      const std::size_t length =
          DeclaredLength(reinterpret_cast<const char*>(sqlite3_column_text(info, 1)));
      if (length == 0) continue;
      checks += " WHEN length(NEW." + tsql::QuoteName(column) + ") > " + std::to_string(length) +
                " THEN RAISE(ABORT, " +
                QuotedText("String or binary data would be truncated in table '" + table +
                           "', column '" + column + "': it holds at most " +
                           std::to_string(length) + " characters. Nothing was written.") +
                ")";
      columns += (columns.empty() ? "" : ", ") + tsql::QuoteName(column);
    }
    sqlite3_reset(info);
    if (checks.empty()) continue;
    const std::string body = " BEGIN SELECT CASE" + checks + " END; END;";
    sql += "CREATE TRIGGER " + tsql::QuoteName("zv_length_" + table + "_insert") +
           " BEFORE INSERT ON " + tsql::QuoteName(table) + body;
    sql += "CREATE TRIGGER " + tsql::QuoteName("zv_length_" + table + "_update") +
           " BEFORE UPDATE OF " + columns + " ON " + tsql::QuoteName(table) + body;
  }
  sqlite3_finalize(info);
  ExecScript(db, sql, "the length checks of the schema");
  return tables.size();
}

// Whether a header line ends in the word AS (alone or after the last
// parameter); takes it off the line.
bool EndsWithAs(std::string* line) {
  std::string t = Trim(*line);
  if (t.size() < 2 || Upper(t.substr(t.size() - 2)) != "AS") return false;
  if (t.size() > 2 && !std::isspace(static_cast<unsigned char>(t[t.size() - 3]))) return false;
  *line = t.substr(0, t.size() - 2);
  return true;
}

// The rest of a line "CREATE SYNONYM <name> FOR <target>", after the name:
// sets the target when the words are FOR and one name, with at most a closing
// semicolon and a comment after it; leaves it empty otherwise.
void ReadSynonymTarget(std::istringstream& words, ProcedureSource* synonym) {
  std::string name = synonym->name;
  if (!name.empty() && name.back() == ';') return;  // no FOR at all
  std::string for_word, target, rest;
  words >> for_word >> target;
  std::getline(words, rest);
  rest = Trim(rest);
  if (!target.empty() && target.back() == ';') {
    target.pop_back();
  } else if (rest.rfind(";", 0) == 0) {
    rest = Trim(rest.substr(1));
  }
  if (Upper(for_word) != "FOR" || target.empty()) return;
  if (!rest.empty() && rest.rfind("--", 0) != 0) return;
  synonym->alias_of = target;
}

// The procedures of the files, in their order, each synonym given its
// target's declaration and body.
std::vector<ProcedureSource> ReadProcedures(const std::vector<fs::path>& files) {
  std::vector<ProcedureSource> all;
  for (const auto& file : files) {
    std::vector<ProcedureSource> procs = ParseProcedureFile(ReadFile(file), file.string());
    std::move(procs.begin(), procs.end(), std::back_inserter(all));
  }
  ResolveAliases(all);
  return all;
}

}  // namespace

CatalogueSources SchemaFolder(const fs::path& folder) {
  CatalogueSources sources{SqlFiles(folder / "tables"), SqlFiles(folder / "procedures"),
                           SqlFiles(folder / "seed")};
  // A catalogue made from a folder that holds no schema would have no table
  // and be good for nothing, while looking made.
  if (sources.tables.empty())
    Fail("The folder " + folder.string() + " holds no schema: it has no tables/*.sql files.");
  return sources;
}

std::vector<ProcedureSource> ParseProcedureFile(std::string_view text, const Text& label) {
  std::vector<ProcedureSource> out;
  enum { kOutside, kHeader, kBody } state = kOutside;
  ProcedureSource current;
  std::size_t line_no = 0, start_line = 0;
  auto fail = [&](const std::string& what) {
    Fail(label + ":" + std::to_string(line_no) + ": " + what);
  };
  auto finish = [&] {
    try {
      ParseParameterList(current.parameters);
    } catch (const automation::Error& e) {
      line_no = start_line;
      fail(current.name + ": " + e.description());
    }
    if (Trim(current.body).empty()) fail(current.name + " has an empty body.");
    out.push_back(std::move(current));
    current = {};
    state = kOutside;
  };
  // A synonym is one line; a GO may close it, as it closes a procedure.
  bool after_synonym = false;
  std::istringstream in{std::string(text)};
  std::string line;
  while (std::getline(in, line)) {
    ++line_no;
    std::string trimmed = Trim(line);
    std::string upper = Upper(trimmed);
    switch (state) {
      case kOutside: {
        if (trimmed.empty() || trimmed.rfind("--", 0) == 0) break;
        if (upper == "GO" && after_synonym) {
          after_synonym = false;
          break;
        }
        after_synonym = false;
        std::istringstream words(trimmed);
        std::string create, proc;
        words >> create >> proc >> current.name;
        proc = Upper(proc);
        current.origin = label + ":" + std::to_string(line_no);
        if (Upper(create) == "CREATE" && proc == "SYNONYM") {
          ReadSynonymTarget(words, &current);
          if (current.name.empty() || current.alias_of.empty())
            fail("expected CREATE SYNONYM <name> FOR <procedure>");
          out.push_back(std::move(current));
          current = {};
          after_synonym = true;
          break;
        }
        if (Upper(create) != "CREATE" || (proc != "PROCEDURE" && proc != "PROC") ||
            current.name.empty())
          fail("expected CREATE PROCEDURE <name>");
        std::string rest;
        std::getline(words, rest);
        start_line = line_no;
        state = EndsWithAs(&rest) ? kBody : kHeader;
        current.parameters = rest;
        break;
      }
      case kHeader:
        if (EndsWithAs(&line)) {
          current.parameters += "\n" + line;
          state = kBody;
        } else if (upper == "GO") {
          fail(current.name + " has no AS before GO");
        } else {
          current.parameters += "\n" + line;
        }
        break;
      case kBody:
        if (upper == "GO") {
          finish();
        } else {
          current.body += line + "\n";
        }
        break;
    }
  }
  if (state == kHeader) fail(current.name + " has no AS");
  if (state == kBody) finish();
  return out;
}

void ResolveAliases(std::vector<ProcedureSource>& procedures) {
  std::map<std::string, std::size_t> by_name;
  for (std::size_t i = 0; i < procedures.size(); ++i) {
    auto [it, added] = by_name.emplace(Upper(procedures[i].name), i);
    if (!added)
      Fail(procedures[i].origin + ": " + procedures[i].name + " is declared twice (first at " +
           procedures[it->second].origin + ").");
  }
  for (std::size_t i = 0; i < procedures.size(); ++i) {
    ProcedureSource& p = procedures[i];
    if (p.alias_of.empty()) continue;
    // Walk the chain of synonyms; a name met twice closes a circle.
    std::vector<std::size_t> chain{i};
    while (!procedures[chain.back()].alias_of.empty()) {
      const Text& target = procedures[chain.back()].alias_of;
      auto it = by_name.find(Upper(target));
      if (it == by_name.end())
        Fail(p.origin + ": " + p.name + " is a synonym of " + target +
             ", which is no procedure of the catalogue.");
      const bool seen = std::find(chain.begin(), chain.end(), it->second) != chain.end();
      chain.push_back(it->second);
      if (seen) {
        std::string circle = p.name;
        for (std::size_t c = 1; c < chain.size(); ++c) circle += " -> " + procedures[chain[c]].name;
        Fail(p.origin + ": the synonyms " + circle + " go round in a circle.");
      }
    }
    p.parameters = procedures[chain.back()].parameters;
    p.body = procedures[chain.back()].body;
  }
}

void CreateCatalogue(const Text& dir, const Text& catalog, const CatalogueSources& sources) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) Fail("The directory " + dir + " does not exist.");
  const fs::path target = CataloguePath(dir, catalog);
  if (fs::exists(target, ec)) Fail("The catalogue " + target.string() + " exists already.");
  // A name of this call's own: other processes and threads may be making the
  // same catalogue at this moment.
  static std::atomic<unsigned> made{0};
  const fs::path temp = target.string() + ".new-" + std::to_string(::getpid()) + "-" +
                        std::to_string(made.fetch_add(1));
  auto remove_temp = [&] {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
      fs::remove(temp.string() + suffix, ec);
  };
  remove_temp();
  sqlite3* db = OpenCatalogueFile(temp.string(), true);
  try {
    ExecScript(db, "BEGIN", "catalogue");
    ExecScript(db, kServerTables, "catalogue");
    for (const auto& file : sources.tables) ExecScript(db, ReadFile(file), file.string());
    // Table files that are empty or only comments make a catalogue good for
    // nothing, while looking made. (A catalogue of procedures alone, made
    // without table files, is one that its maker asked for.)
    if (AddLengthChecks(db) == 0 && !sources.tables.empty()) {
      std::string files;
      for (const auto& file : sources.tables) files += (files.empty() ? "" : ", ") + file.string();
      Fail("The schema makes no table: its table files (" + files + ") hold no CREATE TABLE.");
    }
    const std::vector<ProcedureSource> procedures = ReadProcedures(sources.procedures);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO sys_procedures(name, params, body) VALUES(?1, ?2, ?3)", -1,
                       &insert, nullptr);
    for (const ProcedureSource& p : procedures) {
      sqlite3_bind_text(insert, 1, p.name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 2, p.parameters.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 3, p.body.c_str(), -1, SQLITE_TRANSIENT);
      int rc = sqlite3_step(insert);
      sqlite3_reset(insert);
      if (rc != SQLITE_DONE) {
        sqlite3_finalize(insert);
        Fail(p.origin + ": procedure " + p.name + ": " + sqlite3_errmsg(db));
      }
    }
    sqlite3_finalize(insert);
    for (const auto& file : sources.seed) ExecScript(db, ReadFile(file), file.string());
    ExecScript(db, "COMMIT", "catalogue");
  } catch (...) {
    sqlite3_close(db);
    remove_temp();
    throw;
  }
  // Closing the last connection folds the write-ahead log into the file, so the
  // one file renamed into place is the whole catalogue.
  sqlite3_close(db);
  // Put in place only where no catalogue is yet, in one step: of catalogues
  // made at once under one name exactly one becomes the catalogue, and the
  // others fail rather than replace it (or a catalogue in use) unseen.
  int rc = ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
  if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
    // A file system without exclusive rename: a hard link is as exclusive.
    rc = ::link(temp.c_str(), target.c_str());
  }
  const int error = rc == 0 ? 0 : errno;
  remove_temp();
  if (error == EEXIST) Fail("The catalogue " + target.string() + " exists already.");
  if (error != 0) Fail("The catalogue " + target.string() + " could not be put in place.");
}

void SetLogin(const Text& dir, const Text& catalog, const Text& uid, const Text& password) {
  EnsureSodium();
  if (uid.empty()) Fail("A login needs a name.");
  std::error_code ec;
  const Text path = CataloguePath(dir, catalog);
  if (!fs::exists(path, ec)) Fail("The catalogue " + path + " does not exist.");
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    Fail("The password could not be hashed (out of memory).");
  sqlite3* db = OpenCatalogueFile(path, false);
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO sys_logins(name, hash) VALUES(?1, ?2)",
                              -1, &stmt, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_bind_text(stmt, 1, uid.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 2, hash, -1, SQLITE_TRANSIENT);
    rc = sqlite3_step(stmt) == SQLITE_DONE ? SQLITE_OK : SQLITE_ERROR;
  }
  std::string message = sqlite3_errmsg(db);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  if (rc != SQLITE_OK) Fail("The login could not be stored: " + message);
}

Text GeneratePassword() {
  EnsureSodium();
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  Text out;
  for (int i = 0; i < 24; ++i) out += kAlphabet[randombytes_uniform(sizeof kAlphabet - 1)];
  return out;
}

void ConfigureConnection(const Text& dir, const Text& key, const Text& password) {
  using namespace registry;
  if (key.empty() || key.find_first_of("\\/") != Text::npos)
    Fail("A connection key is one plain name.");
  if (RegProtectHive() != ERROR_SUCCESS) Fail("The registry hive could not be protected.");
  HKEY h = 0;
  if (RegCreateKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tavrin\\" + key, &h) != ERROR_SUCCESS)
    Fail("The registry key for the connection could not be created.");
  LONG rc = RegSetValue(h, "Server", dir);
  if (rc == ERROR_SUCCESS) rc = RegSetValue(h, "Password", password);
  RegCloseKey(h);
  if (rc != ERROR_SUCCESS) Fail("The connection settings could not be written to the registry.");
}

Text ConnectionString(const Text& dir, const Text& catalog, const Text& uid, const Text& password) {
  // A value with a separator, a quote or outer blanks goes in double quotes,
  // its own double quotes doubled, as the connection-string rules read it back.
  auto value = [](const Text& v) {
    if (v.find_first_of(";'\"=") == Text::npos && Trim(v) == v) return v;
    Text quoted = "\"";
    for (char c : v) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
  };
  return "Provider=SQLOLEDB;Data Source=" + value(dir) + ";Initial Catalog=" + value(catalog) +
         ";uid=" + value(uid) + ";pwd=" + value(password);
}

}  // namespace zv::sqlserver
