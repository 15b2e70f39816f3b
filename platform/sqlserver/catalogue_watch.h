// The change watch of one connection: what the catalogue file's changes are as
// the connection last looked, so that every kept procedure is read again
// before it next runs once anyone may have changed it, and the commit of a
// write that ran on a kept text goes through only when nobody changed the
// file meanwhile.
//
// It holds every piece of the connection's change state and the two hooks
// that feed it (SQLite's commit and update hooks, installed on the
// connection's handle):
//   - the file's version as the pager counts it (SQLITE_FCNTL_DATA_VERSION:
//     every change, this connection's own included; a function call, no
//     statement), as it was at the last look or after this connection's own
//     commit;
//   - the changes of other connections as data_version counts them;
//   - whether this connection wrote sys_procedures since the last look
//     (data_version does not count one's own writes);
//   - the stamp: it moves on whenever the stored procedures may have
//     changed, and a kept procedure read at an earlier stamp is read again;
//   - where a write on its own stands with the commit hook.
//
// Invariants:
//   - The file's version advances only in Look (to what the pager holds after
//     the look) and in AfterOwnCommit (to the version this connection's own
//     commit made): never past a change of another connection that the stamp
//     has not taken in.
//   - After a Look, the stamp tells whether the stored procedures may differ
//     from what was read at an earlier stamp, as far as the pager's snapshot
//     at that look shows them.
//
// A watch belongs to its connection and is used on its thread. It may not be
// copied or moved: the hooks hold its address.
#pragma once

#include <cstdint>

struct sqlite3;
struct sqlite3_stmt;

namespace zv::sqlserver {

class CatalogueWatch {
 public:
  explicit CatalogueWatch(sqlite3* db);
  ~CatalogueWatch();
  CatalogueWatch(const CatalogueWatch&) = delete;
  CatalogueWatch& operator=(const CatalogueWatch&) = delete;

  // Looks at whether the catalogue changed since the connection last looked
  // (by anyone: another connection, another process, this one writing
  // sys_procedures); when it did, the stamp moves on. current: the file's
  // version as the connection's pager holds it is current (a read
  // transaction is open, or the last step began one); otherwise a read is
  // made to know. Throws when that read fails.
  void Look(bool current);
  // The stamp: moves on whenever the stored procedures may have changed.
  std::uint64_t stamp() const noexcept { return stamp_; }

  // Where a write on its own stands with the commit hook: not one, one
  // running, one whose commit the hook let through, one whose commit it
  // refused.
  enum class CommitCheck : std::uint8_t { kNone, kArmed, kPassed, kRefused };
  // A write on its own begins: its commit goes through only if nobody wrote
  // the file since the procedures were last looked at.
  void ArmCommitCheck() noexcept { commit_check_ = CommitCheck::kArmed; }
  // Where the write stood; the check is then disarmed.
  CommitCheck TakeCommitCheck() noexcept;
  // After this connection's own commit: the file's version is now its own.
  void AfterOwnCommit() noexcept;

  // Takes the hooks off and lets the watch's statement go, before the
  // connection closes. The watch does nothing after it.
  void Close() noexcept;

 private:
  int OnCommit() noexcept;
  std::int64_t DataVersion();

  sqlite3* db_;
  sqlite3_stmt* data_version_ = nullptr;
  unsigned file_version_ = 0;
  std::int64_t others_version_ = -1;
  bool procedures_written_ = false;
  CommitCheck commit_check_ = CommitCheck::kNone;
  std::uint64_t stamp_ = 0;
};

}  // namespace zv::sqlserver
