#include "platform/sqlserver/catalogue.h"

#include <fcntl.h>
#include <sodium.h>
#include <sqlite3.h>
#include <stdio.h>
#include <unistd.h>

#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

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
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
    Fail(label + ": " + FailureOf(db));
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

namespace {

constexpr const char* kSettingsKey = "SOFTWARE\\Tavrin\\";

// The server opens only catalogues whose names are plain.
void CheckCatalogueName(const Text& catalog) {
  if (!IsPlainCatalogueName(catalog))
    Fail("The catalogue name \"" + catalog +
         "\" is not a plain name: it names a file in the folder, without a separator, and "
         "does not start with a dot.");
}

void CheckFolder(const Text& dir) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0)
    Fail("The folder " + dir + " cannot be used: " + std::strerror(errno) + ".");
  if (!S_ISDIR(st.st_mode)) Fail("The folder " + dir + " cannot be used: it is not a folder.");
}

// How long a set-up waits for another one of the same folder.
constexpr auto kFolderLockWait = std::chrono::seconds(60);

// Set-ups of one folder run one at a time: each holds an advisory lock on the
// folder itself (so no lock file is left behind) while it looks at what is
// there, removes what dead set-ups left and puts its catalogue in place. The
// lock of a process that dies goes with it. Where the folder cannot be locked
// (a file system without such locks) set-ups rely on the exclusive rename
// alone, as they did without the lock.
class FolderLock {
 public:
  explicit FolderLock(const Text& dir)
      : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0) return;
    const auto give_up = std::chrono::steady_clock::now() + kFolderLockWait;
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) return;
      if (std::chrono::steady_clock::now() > give_up) {
        ::close(fd_);
        Fail("Another set-up of the folder " + dir + " has held it for " +
             std::to_string(kFolderLockWait.count()) + " s; nothing was changed.");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
  }

 private:
  int fd_;
};

// A catalogue is built under "<catalogue file>.new-<process id>-<n>", with
// the -wal, -shm or -journal files the database adds to that name.
constexpr const char* kTemporaryMark = ".new-";
constexpr const char* kTemporarySuffixes[] = {"", "-wal", "-shm", "-journal"};

fs::path TemporaryOf(const fs::path& target) {
  // A name of this call's own: other processes and threads may be making the
  // same catalogue at this moment.
  static std::atomic<unsigned> made{0};
  return target.string() + kTemporaryMark + std::to_string(::getpid()) + "-" +
         std::to_string(made.fetch_add(1));
}

void RemoveTemporary(const fs::path& temp) {
  std::error_code ec;
  for (const char* suffix : kTemporarySuffixes) fs::remove(temp.string() + suffix, ec);
}

// The process id in the name of a temporary of the catalogue file named
// `catalogue`, or 0 when the name is no such temporary's.
pid_t OwnerOfTemporary(std::string name, const std::string& catalogue) {
  const std::string prefix = catalogue + kTemporaryMark;
  if (name.rfind(prefix, 0) != 0) return 0;
  name.erase(0, prefix.size());
  for (const std::string suffix : {"-wal", "-shm", "-journal"}) {
    if (name.size() > suffix.size() && name.ends_with(suffix)) {
      name.resize(name.size() - suffix.size());
      break;
    }
  }
  const std::size_t dash = name.find('-');
  const auto digits = [](std::string_view s) {
    return !s.empty() && s.size() <= 9 && s.find_first_not_of("0123456789") == s.npos;
  };
  if (dash == std::string::npos || !digits(name.substr(0, dash)) || !digits(name.substr(dash + 1)))
    return 0;
  return static_cast<pid_t>(std::stol(name.substr(0, dash)));
}

// Removes the temporaries of target that set-ups left when their processes
// died (killed, or the machine stopped): no one will finish or remove them.
// Those of live processes stay.
void RemoveDeadTemporaries(const fs::path& target) {
  std::error_code ec;
  std::vector<fs::path> dead;
  fs::directory_iterator it(target.parent_path(), ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const pid_t owner = OwnerOfTemporary(it->path().filename().string(), target.filename());
    if (owner > 0 && ::kill(owner, 0) != 0 && errno == ESRCH) dead.push_back(it->path());
  }
  for (const fs::path& file : dead) fs::remove(file, ec);
}

// Folds the log of a newly built file into it, closes it and syncs it, so that
// the one file renamed into place is the whole catalogue. Closing folds the log
// in too, but cannot tell that it failed: a disk that fills then would leave a
// damaged file and a log holding the rest. Throws with the reason; db is
// closed either way.
void Seal(sqlite3* db, const fs::path& file) {
  int logged = -1, folded = -1;
  if (sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, &logged, &folded) !=
          SQLITE_OK ||
      logged != folded) {
    const Text reason = FailureOf(db);
    sqlite3_close(db);
    Fail("its log could not be folded into it: " + reason);
  }
  if (sqlite3_close(db) != SQLITE_OK) Fail("it could not be closed.");
  std::error_code ec;
  if (fs::file_size(file.string() + "-wal", ec) > 0 && !ec)
    Fail("its log could not be folded into it.");
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) {
    const int error = errno;
    if (fd >= 0) ::close(fd);
    Fail(std::string("it could not be synced: ") + std::strerror(error));
  }
  ::close(fd);
}

// Stores uid with a salted slow hash of password in the open catalogue db.
void StoreLogin(sqlite3* db, const Text& uid, const Text& password) {
  EnsureSodium();
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    Fail("The password could not be hashed (out of memory).");
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO sys_logins(name, hash) VALUES(?1, ?2)",
                              -1, &stmt, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_bind_text(stmt, 1, uid.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(stmt, 2, hash, -1, SQLITE_TRANSIENT);
    rc = sqlite3_step(stmt) == SQLITE_DONE ? SQLITE_OK : SQLITE_ERROR;
  }
  const Text reason = FailureOf(db);
  sqlite3_finalize(stmt);
  if (rc != SQLITE_OK) Fail("The login could not be stored: " + reason + ".");
}

// A login to store in a catalogue before it is put in place.
struct FirstLogin {
  const Text& uid;
  const Text& password;
};

// Builds the catalogue of target (as CreateCatalogue describes) in a
// temporary file beside it, with login when one is given, and seals it.
// Answers the temporary; on failure nothing is left and the error names
// target.
fs::path Build(const fs::path& target, const CatalogueSources& sources, const FirstLogin* login) {
  const fs::path temp = TemporaryOf(target);
  RemoveTemporary(temp);  // a dead process of the same id may have left one
  sqlite3* db = nullptr;
  try {
    db = OpenCatalogueFile(temp.string(), true);
    ExecScript(db, "BEGIN", "its transaction could not begin");
    ExecScript(db, kServerTables, "the server's tables");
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
        const Text reason = FailureOf(db);
        sqlite3_finalize(insert);
        Fail(p.origin + ": procedure " + p.name + ": " + reason);
      }
    }
    sqlite3_finalize(insert);
    for (const auto& file : sources.seed) ExecScript(db, ReadFile(file), file.string());
    if (login != nullptr) StoreLogin(db, login->uid, login->password);
    ExecScript(db, "COMMIT", "its commit failed");
    sqlite3* sealing = db;
    db = nullptr;
    Seal(sealing, temp);
  } catch (const automation::Error& e) {
    if (db != nullptr) sqlite3_close(db);
    RemoveTemporary(temp);
    Fail("The catalogue " + target.string() + " could not be made: " + e.description());
  } catch (...) {
    if (db != nullptr) sqlite3_close(db);
    RemoveTemporary(temp);
    throw;
  }
  return temp;
}

// Puts the sealed temporary in place as target, only where no catalogue is
// yet, in one step: of catalogues made at once under one name exactly one
// becomes the catalogue, and the others fail rather than replace it (or a
// catalogue in use) unseen. Then syncs the folder, so that the catalogue stays
// in place across a crash. On failure target is as it was and the temporary
// is gone.
void PutInPlace(const fs::path& temp, const fs::path& target) {
  int rc = ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
  if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
    // A file system without exclusive rename: a hard link is as exclusive.
    rc = ::link(temp.c_str(), target.c_str());
  }
  const int error = rc == 0 ? 0 : errno;
  RemoveTemporary(temp);
  if (error == EEXIST) Fail("The catalogue " + target.string() + " exists already.");
  if (error != 0)
    Fail("The catalogue " + target.string() + " could not be put in place: " +
         std::strerror(error) + ".");
  const int fd = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) {
    const int sync_error = errno;
    if (fd >= 0) ::close(fd);
    std::error_code ec;
    fs::remove(target, ec);
    Fail("The catalogue " + target.string() + " could not be put in place: its folder could " +
         "not be synced: " + std::strerror(sync_error) + ".");
  }
  ::close(fd);
}

// Why a registry call failed with code, for a message: the registry's own
// words (RegFailureText), which name the file and the reason; for a folder
// where the hive should be, the system's words for it, which an operator has
// met before.
std::string HiveProblem(registry::LONG code) {
  const std::string hive = registry::HivePath();
  std::error_code ec;
  if (fs::is_directory(hive, ec)) return hive + ": " + std::strerror(EISDIR);
  return registry::RegFailureText(code);
}

// Runs a registry call; on failure throws `what` with the hive's problem.
void OnHive(const std::function<registry::LONG()>& call, const std::string& what) {
  const registry::LONG rc = call();
  if (rc != registry::ERROR_SUCCESS) Fail(what + ": " + HiveProblem(rc) + ".");
}

// Refuses, before a set-up changes anything, a hive that holds a line the
// registry cannot read or must not write over (see RegCheckHive): the key a
// set-up writes may be the one that line was meant for. A hive that cannot be
// used at all is left to the writes, which say why.
void CheckHiveForSetUp(const std::string& refused) {
  if (registry::RegCheckHive() == registry::ERROR_BADDB)
    Fail(refused + ": " + registry::RegLastError() + ".");
}

// Writes the connection key (see ConfigureConnection).
void WriteConnectionKey(const Text& dir, const Text& key, const Text& password) {
  using namespace registry;
  OnHive(RegProtectHive, "The registry hive " + HivePath() + " could not be protected");
  HKEY h = 0;
  OnHive([&] { return RegCreateKey(HKEY_LOCAL_MACHINE, kSettingsKey + key, &h); },
         "The registry key HKEY_LOCAL_MACHINE\\" + std::string(kSettingsKey) + key +
             " for the connection could not be created");
  struct Closer {
    HKEY h;
    ~Closer() { RegCloseKey(h); }
  } closer{h};
  // One write: a process killed on the way never leaves the new folder with
  // the old password.
  const std::string what = "The connection settings could not be written to the registry";
  OnHive([&] { return RegSetValues(h, {{"Server", dir}, {"Password", password}}); }, what);
}

// The values of a connection key as they were before a set-up wrote it, so
// that a set-up that fails afterwards can put them back.
struct SavedKey {
  bool existed = false;
  std::optional<Text> server, password;
};

SavedKey SaveKey(const Text& key) {
  using namespace registry;
  SavedKey saved;
  HKEY h = 0;
  if (RegOpenKey(HKEY_LOCAL_MACHINE, kSettingsKey + key, &h) != ERROR_SUCCESS) return saved;
  saved.existed = true;
  Text value;
  if (RegQueryValue(h, "Server", &value) == ERROR_SUCCESS) saved.server = value;
  if (RegQueryValue(h, "Password", &value) == ERROR_SUCCESS) saved.password = value;
  RegCloseKey(h);
  return saved;
}

void RestoreKey(const Text& key, const SavedKey& saved) noexcept {
  using namespace registry;
  if (!saved.existed) {
    RegDeleteKey(HKEY_LOCAL_MACHINE, kSettingsKey + key);
    return;
  }
  HKEY h = 0;
  if (RegOpenKey(HKEY_LOCAL_MACHINE, kSettingsKey + key, &h) != ERROR_SUCCESS) return;
  const std::pair<const char*, const std::optional<Text>*> values[] = {
      {"Server", &saved.server}, {"Password", &saved.password}};
  // What was there goes back in one write, as it was written.
  std::vector<std::pair<std::string, std::string>> kept;
  for (const auto& [name, value] : values)
    if (*value) kept.emplace_back(name, **value);
  RegSetValues(h, kept);
  for (const auto& [name, value] : values)
    if (!*value) RegDeleteValue(h, name);
  RegCloseKey(h);
}

// The stored hash of uid in the catalogue file, or nullopt when it has no
// such login. Throws naming the file when it is missing or no catalogue.
std::optional<Text> LoginHash(const fs::path& file, const Text& uid) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0)
    Fail("There is no catalogue " + file.string() + ": " + std::strerror(errno) + ".");
  if (!S_ISREG(st.st_mode)) Fail(file.string() + " is no catalogue: it is not a regular file.");
  sqlite3* db = nullptr;
  try {
    db = OpenCatalogueFile(file.string(), false);
  } catch (const automation::Error& e) {
    Fail(file.string() + " is no catalogue: " + e.description());
  }
  sqlite3_stmt* q = nullptr;
  std::optional<Text> hash;
  int rc = sqlite3_prepare_v2(db, "SELECT hash FROM sys_logins WHERE name = ?1 COLLATE NOCASE", -1,
                              &q, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_bind_text(q, 1, uid.c_str(), -1, SQLITE_TRANSIENT);
    rc = sqlite3_step(q);
    if (rc == SQLITE_ROW && sqlite3_column_type(q, 0) == SQLITE_TEXT)
      hash = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
  }
  const Text reason = FailureOf(db);
  sqlite3_finalize(q);
  sqlite3_close(db);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE)
    Fail(file.string() + " is no catalogue: its logins cannot be read: " + reason + ".");
  return hash;
}

// Whether the settings of key let the business objects in to dir's
// catalogue: they name dir and a password that logs kDefaultLogin in. A key
// that names another folder holding a catalogue counts as set up: it is that
// catalogue's, and the only copy of its password.
bool KeyServes(const fs::path& dir, const Text& key) {
  using namespace registry;
  HKEY h = 0;
  if (RegOpenKey(HKEY_LOCAL_MACHINE, kSettingsKey + key, &h) != ERROR_SUCCESS) return false;
  Text server, password;
  const bool named = RegQueryValue(h, "Server", &server) == ERROR_SUCCESS && !server.empty();
  RegQueryValue(h, "Password", &password);
  RegCloseKey(h);
  if (!named) return false;
  std::error_code ec;
  if (!fs::equivalent(server, dir, ec)) {
    return fs::is_regular_file(CataloguePath(server, kDefaultCatalog), ec);
  }
  const std::optional<Text> hash = LoginHash(CataloguePath(dir, kDefaultCatalog), kDefaultLogin);
  return hash && crypto_pwhash_str_verify(hash->c_str(), password.data(), password.size()) == 0;
}

}  // namespace

void CreateCatalogue(const Text& dir, const Text& catalog, const CatalogueSources& sources) {
  CheckCatalogueName(catalog);
  CheckFolder(dir);
  const fs::path target = CataloguePath(dir, catalog);
  const FolderLock lock(dir);
  RemoveDeadTemporaries(target);
  std::error_code ec;
  if (fs::exists(target, ec)) Fail("The catalogue " + target.string() + " exists already.");
  PutInPlace(Build(target, sources, nullptr), target);
}

SetUpResult SetUpDefault(const Text& dir, const CatalogueSources& sources, WhenThere there) {
  CheckFolder(dir);
  CheckHiveForSetUp("The folder " + dir + " was not set up");
  const fs::path target = CataloguePath(dir, kDefaultCatalog);
  const FolderLock lock(dir);
  RemoveDeadTemporaries(target);
  std::error_code ec;
  if (fs::exists(target, ec)) {
    if (there == WhenThere::kRefuse)
      Fail("The catalogue " + target.string() + " exists already.");
    if (KeyServes(dir, "default")) return SetUpResult::kFound;
    const Text password = GeneratePassword();
    SetLogin(dir, kDefaultCatalog, kDefaultLogin, password);
    WriteConnectionKey(dir, "default", password);
    return SetUpResult::kCompleted;
  }
  const Text password = GeneratePassword();
  const Text uid = kDefaultLogin;
  const FirstLogin login{uid, password};
  const fs::path temp = Build(target, sources, &login);
  // The key is written before the catalogue is put in place: a catalogue in
  // place always has its key, and one killed before that leaves only the
  // temporary, which the next set-up removes.
  const SavedKey saved = SaveKey("default");
  try {
    WriteConnectionKey(dir, "default", password);
    PutInPlace(temp, target);
  } catch (...) {
    RemoveTemporary(temp);
    RestoreKey("default", saved);
    throw;
  }
  return SetUpResult::kCreated;
}

void SetLogin(const Text& dir, const Text& catalog, const Text& uid, const Text& password) {
  if (uid.empty()) Fail("A login needs a name.");
  for (const char c : uid)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      Fail("A login name may not hold a control character (a tab, a line end, ...).");
  CheckCatalogueName(catalog);
  std::error_code ec;
  const Text path = CataloguePath(dir, catalog);
  if (!fs::exists(path, ec)) Fail("The catalogue " + path + " does not exist.");
  sqlite3* db = nullptr;
  try {
    db = OpenCatalogueFile(path, false);
    StoreLogin(db, uid, password);
  } catch (const automation::Error& e) {
    if (db != nullptr) sqlite3_close(db);
    Fail(path + ": " + e.description());
  }
  if (sqlite3_close(db) != SQLITE_OK) Fail(path + ": it could not be closed.");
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
  if (key.empty() || key.find_first_of("\\/") != Text::npos)
    Fail("A connection key is one plain name.");
  // The key may hold the only copy of the password of the catalogue it names
  // now: it is replaced only by settings that lead to a catalogue.
  const std::string unchanged = " The connection key was left as it was.";
  try {
    CheckFolder(dir);
    LoginHash(CataloguePath(dir, kDefaultCatalog), kDefaultLogin);
  } catch (const automation::Error& e) {
    Fail(e.description() + unchanged);
  }
  CheckHiveForSetUp("The connection settings were not written");
  WriteConnectionKey(dir, key, password);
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
