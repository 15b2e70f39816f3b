// The change watch of one connection: what the catalogue file's changes are as
// the connection last looked, so that every procedure the connection keeps is
// read again before it next runs once anyone may have changed it, and so that
// the commit of a write that ran on a kept text, committing on its own, goes
// through only when nobody changed the file since that look.
//
// It holds every piece of the connection's change state and the hooks that
// feed it:
//   - the file's version as the pager counts it (SQLITE_FCNTL_DATA_VERSION:
//     every change, this connection's own included; a function call, no
//     statement), as it was at the last look or after this connection's own
//     commit;
//   - the changes of other connections as data_version counts them (a
//     statement, asked only when the file's version moved);
//   - whether this connection wrote the catalogue's own tables (the stored
//     procedures, the logins) since the last look, which data_version does
//     not count: heard by the update hook, and by an authorizer that keeps
//     SQLite from emptying sys_procedures at once (that shortcut calls no
//     update hook);
//   - the stamp: it moves on whenever the stored procedures or logins may
//     have changed; what was read of them at an earlier stamp is read again;
//   - where a write that commits on its own stands with the commit hook.
//
// Who asks, and when: a read that began (a call's first step into the
// catalogue, or an open transaction) looks with current = true, which costs
// a compare while nothing changed; a look outside any read makes a read of
// its own to know. After its own commit the connection tells the watch, so
// that its own writes are not taken for another's.
//
// Invariants:
//   - The file's version moves only in Look (to what the pager holds at that
//     look) and in AfterOwnCommit (to the version the connection's own commit
//     made, while it held the write lock since its last look): never past a
//     change of another connection that the stamp has not taken in.
//   - After a look made inside a read, the stamp is unchanged since a text
//     was found stored only if that text is what the read holds.
//   - An armed commit passes only if the file's version is still the one of
//     the last look (or of the connection's own last commit) and the
//     connection wrote none of the catalogue's tables since: a text found
//     stored at the current stamp is then what the commit's transaction
//     holds.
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
  // Installs the hooks on db, which must outlive the watch or its Close.
  explicit CatalogueWatch(sqlite3* db);
  ~CatalogueWatch();
  CatalogueWatch(const CatalogueWatch&) = delete;
  CatalogueWatch& operator=(const CatalogueWatch&) = delete;

  // Looks at whether the catalogue changed since the connection last looked
  // (by anyone: another connection, another process, this one writing the
  // procedures or logins); when it may have, the stamp moves on. current:
  // the file's version as the connection's pager holds it is current (a read
  // transaction is open, or the last step began one); otherwise a read is
  // made to know. Throws when that read fails; the watch is as it was then.
  void Look(bool current);
  // The stamp: moves on whenever the stored procedures or logins may have
  // changed.
  std::uint64_t stamp() const noexcept { return stamp_; }
  // After this connection's own commit, made while it held the write lock
  // since its last look (or passed by the commit check): the file's version
  // is now its own.
  void AfterOwnCommit() noexcept;

  // Where a write that commits on its own stands with the commit hook: not
  // one, one running, one whose commit the hook let through, one whose
  // commit it refused (which undid it).
  enum class CommitCheck : std::uint8_t { kNone, kArmed, kPassed, kRefused };
  // A write that commits on its own begins: its commit goes through only if
  // nobody wrote the file since the last look.
  void ArmCommitCheck() noexcept { commit_check_ = CommitCheck::kArmed; }
  // Where the write stood; the check is disarmed.
  CommitCheck TakeCommitCheck() noexcept;

  // Takes the hooks off and lets the watch's statement go, before the
  // connection closes. The watch does nothing after it.
  void Close() noexcept;

 private:
  std::int64_t DataVersion();
  int OnCommit() noexcept;

  sqlite3* db_;
  sqlite3_stmt* data_version_ = nullptr;
  unsigned file_version_ = 0;
  std::int64_t others_version_ = -1;
  bool own_catalogue_write_ = false;
  CommitCheck commit_check_ = CommitCheck::kNone;
  std::uint64_t stamp_ = 0;
};

}  // namespace zv::sqlserver
