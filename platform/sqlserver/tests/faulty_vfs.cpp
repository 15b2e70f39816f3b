/*
 * Wraps SQLite's default VFS so that chosen calls return an error instead of reaching the real
 * file. InstallFaultyVfs registers a copy of the default whose Open gives each file a wrapper
 * around the real one, and the methods in kMethods unwrap it and forward. Write, Sync, Lock and
 * ShmLock first ask Fails, which compares a per-kind counter with the armed fault. That fault and
 * the counters are shared by all open files, so calls on a database and its journal count
 * together.
 */
#include "platform/sqlserver/tests/faulty_vfs.h"

#include <sqlite3.h>

#include <cstring>

namespace zv::sqlserver::testing {

namespace {

sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_vfs;

struct Armed {
  bool active = false;
  Fault kind = Fault::kWrite;
  int n = 0;  // the call that fails, counted from 1
  bool persistent = false;
};
Armed g_armed;
// Indexed by the numeric value of Fault, so its size must match the number of enumerators.
int g_calls[3] = {0, 0, 0};
int g_refused = 0;

// Counts a call of `kind`; true when it is to fail.
bool Fails(Fault kind) {
  // Counting comes before the armed check, so Calls keeps growing while nothing is armed and after
  // Heal. With n = 3, calls 1 and 2 pass and call 3 fails; call 4 fails only if persistent.
  const int call = ++g_calls[static_cast<int>(kind)];
  if (!g_armed.active || g_armed.kind != kind) return false;
  if (call == g_armed.n || (g_armed.persistent && call > g_armed.n)) {
    ++g_refused;
    return true;
  }
  return false;
}

struct FaultyFile {
  // Must stay the first member: SQLite holds a pointer to it, which Real casts back to the whole
  // struct.
  sqlite3_file base;
  sqlite3_file* real;  // lives right after this struct
};

sqlite3_file* Real(sqlite3_file* f) {
  return reinterpret_cast<FaultyFile*>(f)->real;
}

int Close(sqlite3_file* f) {
  int rc = Real(f)->pMethods ? Real(f)->pMethods->xClose(Real(f)) : SQLITE_OK;
  return rc;
}
int Read(sqlite3_file* f, void* p, int n, sqlite3_int64 o) {
  return Real(f)->pMethods->xRead(Real(f), p, n, o);
}
int Write(sqlite3_file* f, const void* p, int n, sqlite3_int64 o) {
  if (Fails(Fault::kWrite)) return g_armed.persistent ? SQLITE_FULL : SQLITE_IOERR_WRITE;
  return Real(f)->pMethods->xWrite(Real(f), p, n, o);
}
int Truncate(sqlite3_file* f, sqlite3_int64 s) {
  return Real(f)->pMethods->xTruncate(Real(f), s);
}
int Sync(sqlite3_file* f, int flags) {
  if (Fails(Fault::kSync)) return SQLITE_IOERR_FSYNC;
  return Real(f)->pMethods->xSync(Real(f), flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* s) {
  return Real(f)->pMethods->xFileSize(Real(f), s);
}
int Lock(sqlite3_file* f, int l) {
  if (Fails(Fault::kLock)) return SQLITE_IOERR_LOCK;
  return Real(f)->pMethods->xLock(Real(f), l);
}
int Unlock(sqlite3_file* f, int l) {
  return Real(f)->pMethods->xUnlock(Real(f), l);
}
int CheckReservedLock(sqlite3_file* f, int* r) {
  return Real(f)->pMethods->xCheckReservedLock(Real(f), r);
}
int FileControl(sqlite3_file* f, int op, void* a) {
  return Real(f)->pMethods->xFileControl(Real(f), op, a);
}
int SectorSize(sqlite3_file* f) {
  return Real(f)->pMethods->xSectorSize(Real(f));
}
int DeviceCharacteristics(sqlite3_file* f) {
  return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
}
int ShmMap(sqlite3_file* f, int i, int sz, int e, void volatile** pp) {
  return Real(f)->pMethods->xShmMap(Real(f), i, sz, e, pp);
}
int ShmLock(sqlite3_file* f, int o, int n, int flags) {
  // Only taking a lock can fail; releasing one always succeeds.
  if ((flags & SQLITE_SHM_LOCK) && Fails(Fault::kLock)) return SQLITE_IOERR_SHMLOCK;
  return Real(f)->pMethods->xShmLock(Real(f), o, n, flags);
}
void ShmBarrier(sqlite3_file* f) {
  Real(f)->pMethods->xShmBarrier(Real(f));
}
int ShmUnmap(sqlite3_file* f, int d) {
  return Real(f)->pMethods->xShmUnmap(Real(f), d);
}
int Fetch(sqlite3_file* f, sqlite3_int64 o, int n, void** pp) {
  return Real(f)->pMethods->xFetch(Real(f), o, n, pp);
}
int Unfetch(sqlite3_file* f, sqlite3_int64 o, void* p) {
  return Real(f)->pMethods->xUnfetch(Real(f), o, p);
}

// Version 3 tells SQLite that the shared-memory and fetch entries are present; the entries must
// keep the order of the struct's fields.
const sqlite3_io_methods kMethods = {3,
                                     Close,
                                     Read,
                                     Write,
                                     Truncate,
                                     Sync,
                                     FileSize,
                                     Lock,
                                     Unlock,
                                     CheckReservedLock,
                                     FileControl,
                                     SectorSize,
                                     DeviceCharacteristics,
                                     ShmMap,
                                     ShmLock,
                                     ShmBarrier,
                                     ShmUnmap,
                                     Fetch,
                                     Unfetch};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out_flags) {
  auto* file = reinterpret_cast<FaultyFile*>(f);
  file->real = reinterpret_cast<sqlite3_file*>(file + 1);
  // Zeroed so that a null pMethods after xOpen reliably means the real file has nothing to close.
  std::memset(file->real, 0, static_cast<std::size_t>(g_real->szOsFile));
  int rc = g_real->xOpen(g_real, name, file->real, flags, out_flags);
  // SQLite calls xClose whenever pMethods is set, even after a failed open, so the wrapper mirrors
  // the real file's state.
  file->base.pMethods = file->real->pMethods ? &kMethods : nullptr;
  return rc;
}

}  // namespace

void InstallFaultyVfs() {
  // A second run would find this VFS as the default, and Open would then call itself without end.
  if (g_real) return;
  g_real = sqlite3_vfs_find(nullptr);
  g_vfs = *g_real;
  g_vfs.zName = "zv-faulty";
  // SQLite allocates this many bytes per file: the wrapper, then the real file's own state, where
  // Open places it.
  g_vfs.szOsFile = static_cast<int>(sizeof(FaultyFile)) + g_real->szOsFile;
  g_vfs.xOpen = Open;
  g_vfs.pNext = nullptr;
  sqlite3_vfs_register(&g_vfs, 1);
}

void FailCall(Fault kind, int n, bool persistent) {
  g_armed = {true, kind, n, persistent};
  g_calls[0] = g_calls[1] = g_calls[2] = 0;
  g_refused = 0;
}

void FailWritesAfter(int n) {
  FailCall(Fault::kWrite, n + 1, true);
}

void Heal() {
  // The kind is left in place, so RefusedWrites still answers after healing.
  g_armed.active = false;
}

int Calls(Fault kind) {
  return g_calls[static_cast<int>(kind)];
}

int Refused() {
  return g_refused;
}

int RefusedWrites() {
  // Only the armed kind can raise the refusal count, so under another kind no write was refused.
  return g_armed.kind == Fault::kWrite ? g_refused : 0;
}

}  // namespace zv::sqlserver::testing
