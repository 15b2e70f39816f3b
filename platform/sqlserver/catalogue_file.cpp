#include "platform/sqlserver/catalogue_file.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files/owner_only.h"
#include "platform/sqlserver/errors.h"
#include "platform/sqlserver/password_functions.h"
#include "platform/sqlserver/tsql/tsql.h"

namespace zv::sqlserver {

namespace {

// Makes the empty file of a new catalogue, readable and writable by its owner
// only: SQLite would make it 0644 less the umask, and the file holds every
// record and every login's hash. Its -wal and -shm files copy its mode. An
// existing file is left as it is.
void CreateOwnerOnly(const Text& path) {
  const int fd = files::OpenOwnerOnly(path.c_str(), O_RDONLY);
  if (fd < 0)
    Fail(std::string("The catalogue file cannot be created owner-only: ") + std::strerror(errno) +
         ".");
  ::close(fd);
}

// The system's error of the last system call that failed on one of db's
// files: the write-ahead log's or the rollback journal's, else the file's.
// 0 when none is known.
int FileErrorOf(sqlite3* db) {
  sqlite3_file* journal = nullptr;
  int error = 0;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &journal) == SQLITE_OK &&
      journal != nullptr && journal->pMethods != nullptr)
    journal->pMethods->xFileControl(journal, SQLITE_FCNTL_LAST_ERRNO, &error);
  if (error == 0) sqlite3_file_control(db, "main", SQLITE_FCNTL_LAST_ERRNO, &error);
  return error != 0 ? error : sqlite3_system_errno(db);
}

// Why a catalogue file could not be opened. The database opens no path as
// long as its limit, and says only that it could not open it then.
Text OpenFailure(sqlite3* db, const Text& path) {
  const sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
  if (vfs != nullptr && path.size() + sizeof "-wal" > static_cast<std::size_t>(vfs->mxPathname))
    return "its path is longer than the " + std::to_string(vfs->mxPathname - sizeof "-wal") +
           " bytes the database can open";
  return db != nullptr ? FailureOf(db) : Text("out of memory");
}

}  // namespace

bool IsPlainCatalogueName(const Text& name) noexcept {
  if (name.empty() || name[0] == '.') return false;
  return name.find_first_of("/\\:") == Text::npos && name.find('\0') == Text::npos;
}

Text CataloguePath(const Text& data_source, const Text& catalog) {
  Text dir = data_source;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir + "/" + catalog + ".db";
}

Text FailureOf(sqlite3* db) {
  Text reason = sqlite3_errmsg(db);
  // The system's error is kept from the last system call that failed, which
  // need not be this failure's: it is told only for a failure of a file.
  const int code = sqlite3_errcode(db) & 0xff;
  const int error = FileErrorOf(db);
  if (error != 0 && (code == SQLITE_IOERR || code == SQLITE_FULL || code == SQLITE_CANTOPEN))
    reason += std::string(" (") + std::strerror(error) + ")";
  return reason;
}

void Exec(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    Fail(text);
  }
}

sqlite3* OpenCatalogueFile(const Text& path, bool create) {
  if (create) CreateOwnerOnly(path);
  sqlite3* db = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    const Text reason = OpenFailure(db, path);
    sqlite3_close(db);
    Fail("The catalogue file cannot be opened: " + reason + ".");
  }
  try {
    sqlite3_extended_result_codes(db, 1);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    sqlite3_busy_timeout(db, 5000);
    if (sqlite3_exec(db, "PRAGMA foreign_keys=ON; PRAGMA journal_mode=WAL;", nullptr, nullptr,
                     nullptr) != SQLITE_OK)
      Fail("The catalogue file cannot be opened: " + OpenFailure(db, path) + ".");
    if (!tsql::RegisterFunctions(db)) Fail("The T-SQL functions could not be registered.");
    RegisterPasswordFunctions(db);
  } catch (...) {
    sqlite3_close(db);
    throw;
  }
  return db;
}

}  // namespace zv::sqlserver
