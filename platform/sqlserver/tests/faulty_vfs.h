// A SQLite VFS that forwards to the default one and fails calls on demand, so
// tests can show what an I/O error at any point of a command or a commit
// leaves behind. Installed as the default VFS of the process: every
// connection opened afterwards goes through it (the catalogue, its -wal and
// -shm files, the journals of statements).
//
// Three kinds of call can be made to fail: writes (xWrite: SQLITE_FULL when
// every write from the armed one on fails, as on a full disk, else
// SQLITE_IOERR_WRITE), syncs (xSync: SQLITE_IOERR_FSYNC) and locks (xLock:
// SQLITE_IOERR_LOCK; xShmLock on the write-ahead log's index:
// SQLITE_IOERR_SHMLOCK). The calls of each kind are counted from the moment
// a fault is armed, so a test can sweep the failing call over every call an
// operation makes: arm call n, run, and stop once the operation made fewer
// than n calls of that kind.
//
// Not thread-safe: arm and heal from the test's own thread, with no other
// thread using SQLite meanwhile.
#pragma once

namespace zv::sqlserver::testing {

enum class Fault { kWrite, kSync, kLock };

// Registers the VFS as the default (once per process); it passes every call on.
void InstallFaultyVfs();
// The n-th call of `kind` from now (1 for the next) fails; with `persistent`
// every later one of that kind fails too. Counting starts afresh.
void FailCall(Fault kind, int n, bool persistent);
// After n more successful writes, every write fails (FailCall(kWrite, n + 1, true)).
void FailWritesAfter(int n);
// Every call succeeds again; the counts stay readable.
void Heal();
// Calls of `kind` since the last FailCall, the failed ones included.
int Calls(Fault kind);
// Calls refused since the last FailCall.
int Refused();
// Writes refused since the last FailWritesAfter.
int RefusedWrites();

}  // namespace zv::sqlserver::testing
