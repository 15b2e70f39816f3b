#include "platform/sqlserver/catalogue_file.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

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
  if (fd < 0) Fail("The catalogue file cannot be created owner-only.");
  ::close(fd);
}

}  // namespace

Text CataloguePath(const Text& data_source, const Text& catalog) {
  Text dir = data_source;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir + "/" + catalog + ".db";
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

}  // namespace zv::sqlserver
