// A SQLite VFS that forwards to the default one and fails writes on demand, so
// tests can show that an I/O error mid-command surfaces as an error and leaves
// the database file intact. Installed as the default VFS of the process.
// Not thread-safe: arm and heal it from the test's own thread.
#pragma once

namespace zv::sqlserver::testing {

// Registers the VFS as the default (once per process); it passes every call on.
void InstallFaultyVfs();
// After n more successful writes, every write fails with SQLITE_IOERR_WRITE.
void FailWritesAfter(int n);
// Writes succeed again.
void Heal();
// Writes refused since the last FailWritesAfter.
int RefusedWrites();

}  // namespace zv::sqlserver::testing
