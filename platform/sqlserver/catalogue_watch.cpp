#include "platform/sqlserver/catalogue_watch.h"

#include <sqlite3.h>

#include <utility>

#include "platform/sqlserver/statement_steps.h"

namespace zv::sqlserver {

namespace {

// The catalogue's own tables, whose rows decide what runs and who logs in.
bool IsCatalogueTable(const char* table) {
  return table != nullptr && (sqlite3_stricmp(table, "sys_procedures") == 0 ||
                              sqlite3_stricmp(table, "sys_logins") == 0);
}

}  // namespace

CatalogueWatch::CatalogueWatch(sqlite3* db) : db_(db) {
  sqlite3_commit_hook(
      db_, [](void* self) { return static_cast<CatalogueWatch*>(self)->OnCommit(); }, this);
  // This connection's own writes to the catalogue's tables are heard here,
  // since data_version counts only those of others.
  sqlite3_update_hook(
      db_,
      [](void* self, int, const char*, const char* table, sqlite3_int64) {
        if (IsCatalogueTable(table))
          static_cast<CatalogueWatch*>(self)->own_catalogue_write_ = true;
      },
      this);
  // A DELETE without WHERE empties a table at once and calls no update hook
  // for its rows; answered SQLITE_IGNORE, it deletes them one by one instead.
  // The authorizer is asked only while a statement is prepared.
  sqlite3_set_authorizer(
      db_,
      [](void*, int action, const char* table, const char*, const char*, const char*) {
        return action == SQLITE_DELETE && IsCatalogueTable(table) ? SQLITE_IGNORE : SQLITE_OK;
      },
      nullptr);
}

CatalogueWatch::~CatalogueWatch() {
  Close();
}

void CatalogueWatch::Close() noexcept {
  if (db_ == nullptr) return;
  sqlite3_commit_hook(db_, nullptr, nullptr);
  sqlite3_update_hook(db_, nullptr, nullptr);
  sqlite3_set_authorizer(db_, nullptr, nullptr);
  sqlite3_finalize(data_version_);
  data_version_ = nullptr;
  db_ = nullptr;
}

std::int64_t CatalogueWatch::DataVersion() {
  sqlite3_stmt* q = Persistent(db_, &data_version_, "PRAGMA data_version");
  if (q == nullptr) Fail(sqlite3_errmsg(db_));
  const OneStep step(q, "");
  return step.row() ? sqlite3_column_int64(q, 0) : -1;
}

void CatalogueWatch::Look(bool current) {
  // The pager's count moves with every change of the file, by anyone; it is
  // up to date while a read is open or right after a step began one. It
  // costs nothing to look at, so data_version (a statement) is asked only
  // when it moved, to tell this connection's own writes from others'.
  unsigned version = 0;
  if (current) {
    sqlite3_file_control(db_, nullptr, SQLITE_FCNTL_DATA_VERSION, &version);
    if (version == file_version_ && !own_catalogue_write_) return;
  }
  const std::int64_t others = DataVersion();
  if (!current) sqlite3_file_control(db_, nullptr, SQLITE_FCNTL_DATA_VERSION, &version);
  file_version_ = version;
  if (others == others_version_ && !own_catalogue_write_) return;
  others_version_ = others;
  own_catalogue_write_ = false;
  ++stamp_;
}

CatalogueWatch::CommitCheck CatalogueWatch::TakeCommitCheck() noexcept {
  return std::exchange(commit_check_, CommitCheck::kNone);
}

int CatalogueWatch::OnCommit() noexcept {
  if (commit_check_ != CommitCheck::kArmed) return 0;
  // The pager's count is current inside the transaction: it moved only if
  // another connection committed since the last look.
  unsigned version = 0;
  sqlite3_file_control(db_, nullptr, SQLITE_FCNTL_DATA_VERSION, &version);
  const bool passes = version == file_version_ && !own_catalogue_write_;
  commit_check_ = passes ? CommitCheck::kPassed : CommitCheck::kRefused;
  return passes ? 0 : 1;
}

void CatalogueWatch::AfterOwnCommit() noexcept {
  sqlite3_file_control(db_, nullptr, SQLITE_FCNTL_DATA_VERSION, &file_version_);
}

}  // namespace zv::sqlserver
