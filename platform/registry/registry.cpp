#include "platform/registry/registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "platform/files/file_kind.h"
#include "platform/files/owner_only.h"
#include "platform/registry/hive.h"
#include "platform/registry/hive_files.h"

namespace zv::registry {
namespace {

struct Root {
  HKEY handle;
  std::string_view name;
  std::string_view folded;
};
constexpr std::array<Root, 4> kRoots = {{
    {HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT", "hkey_classes_root"},
    {HKEY_CURRENT_USER, "HKEY_CURRENT_USER", "hkey_current_user"},
    {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", "hkey_local_machine"},
    {HKEY_USERS, "HKEY_USERS", "hkey_users"},
}};

const Root* RootOf(HKEY handle) {
  for (const Root& root : kRoots) {
    if (root.handle == handle) return &root;
  }
  return nullptr;
}

const Root* RootNamed(std::string_view folded_path) {
  for (const Root& root : kRoots) {
    if (root.folded == folded_path) return &root;
  }
  return nullptr;
}

// Everything the registry keeps in the process, behind one mutex.
struct State {
  std::mutex mutex;
  HiveFiles* files = HiveFiles::Default();
  // The cached hive: the file it came from and the version it was read at.
  std::string path;
  bool loaded = false;
  bool readable = true;    // false when the file exists but could not be read
  std::string unreadable;  // then why, in words
  FileId id;
  Hive hive;
  // Counts the changes of `hive`: reloads and writes (RegHiveVersion).
  std::uint64_t version = 1;
  // Open handles, each naming a key by its folded path.
  std::unordered_map<HKEY, std::string> handles;
  HKEY next_handle = 1;
  std::set<std::string> protected_paths;
};

// Never destroyed, so handles may still be closed from static destructors.
State& state() {
  static State* s = new State;
  return *s;
}

// What RegLastError answers on this thread.
thread_local std::string t_last_error;

std::atomic<Notice> g_notice{nullptr};
// Set by RegSetUpForProgram: its name, for the notices it prints, and that a
// hive file this process makes is owner-only.
std::atomic<const char*> g_program{nullptr};
std::atomic<bool> g_new_owner_only{false};

// A failure that carries words: the code, with the words kept for RegLastError.
LONG Failed(LONG code, std::string words) {
  t_last_error = std::move(words);
  return code;
}

// The system's words for an errno value.
std::string Reason(int error) {
  return error == 0 ? std::string("the system gave no reason")
                    : std::generic_category().message(error);
}

// Brings the cache up to the file's current version: one stat, and a read only
// when the file has changed since it was read.
void Refresh(State& s, const std::string& path) {
  FileId now;
  const bool exists = s.files->Stat(path, &now);
  if (s.loaded && s.path == path && s.id == now) return;
  ++s.version;
  s.path = path;
  s.hive = Hive();
  s.readable = true;
  s.loaded = true;
  s.id = now;
  if (!exists) return;
  std::string text;
  errno = 0;
  if (!now.regular()) {
    // Opening a FIFO would wait for a writer; a folder or a device is no hive.
    s.unreadable =
        path + ": is " + files::KindOf(static_cast<mode_t>(now.type)) + ", not a registry file";
  } else if (!s.files->ReadFile(path, &text, &s.id)) {
    s.unreadable = path + ": cannot be read: " + Reason(errno);
  } else {
    s.hive = Hive::Parse(text);
    return;
  }
  // Read again next time; meanwhile nothing is found and nothing written.
  t_last_error = s.unreadable;
  s.readable = false;
  s.loaded = false;
}

// Loads the cache when it holds nothing, or another hive; no stat otherwise.
void EnsureLoaded(State& s) {
  std::string path = HivePath();
  if (!s.loaded || s.path != path) Refresh(s, path);
}

// The folded key path a handle names; null for 0, unknown or closed handles.
const std::string* KeyPathOf(State& s, HKEY handle) {
  static const auto* root_paths = new std::array<std::string, kRoots.size()>{
      std::string(kRoots[0].folded), std::string(kRoots[1].folded), std::string(kRoots[2].folded),
      std::string(kRoots[3].folded)};
  for (std::size_t i = 0; i < kRoots.size(); ++i) {
    if (kRoots[i].handle == handle) return &(*root_paths)[i];
  }
  auto it = s.handles.find(handle);
  return it == s.handles.end() ? nullptr : &it->second;
}

// Appends a caller's subkey name to a key path. False when a part holds a
// control character, which the file could not carry.
bool AppendSubkey(std::string_view subkey, std::string* path) {
  std::size_t start = 0;
  while (start <= subkey.size()) {
    std::size_t end = std::min(subkey.find_first_of("\\/", start), subkey.size());
    std::string_view part = subkey.substr(start, end - start);
    for (char c : part) {
      if (static_cast<unsigned char>(c) < 0x20) return false;
    }
    if (!part.empty()) path->append("\\").append(part);
    start = end + 1;
  }
  return true;
}

// The key path below a handle's that a caller's subkey name gives, folded, in
// *path (and as spelled, after the handle's, in *spelled_tail when given).
// ERROR_INVALID_PARAMETER, with words, for a name the registry refuses.
LONG SubkeyPath(const std::string& base, std::string_view subkey, std::string* path,
                std::string* spelled_tail = nullptr) {
  std::string tail;
  if (!AppendSubkey(subkey, &tail)) {
    return Failed(ERROR_INVALID_PARAMETER, "a key name holds a control character");
  }
  *path = base + Fold(tail);
  if (const char* problem = BeyondBounds(*path)) {
    return Failed(ERROR_INVALID_PARAMETER,
                  std::string("refused ") + problem + ": " + Shorten(*path));
  }
  if (spelled_tail != nullptr) *spelled_tail = std::move(tail);
  return ERROR_SUCCESS;
}

bool Exists(State& s, const std::string& folded_path) {
  return RootNamed(folded_path) != nullptr || s.hive.Find(folded_path) != nullptr;
}

// The key as the hive spells it; a root without a section has its own name.
std::string Spelling(State& s, const std::string& folded_path) {
  if (Key* key = s.hive.Find(folded_path)) return key->path;
  if (const Root* root = RootNamed(folded_path)) return std::string(root->name);
  return folded_path;
}

HKEY NewHandle(State& s, std::string folded_path) {
  // Handle numbers are never reused, so closing twice is always detected; the
  // predefined roots' numbers are skipped.
  HKEY handle = s.next_handle++;
  while (RootOf(handle) != nullptr) handle = s.next_handle++;
  s.handles.emplace(handle, std::move(folded_path));
  return handle;
}

bool MakeParentDirectories(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    if (::mkdir(path.substr(0, slash).c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// How long a write waits for a lock another process holds: ZV_REGISTRY_LOCK_WAIT
// seconds, else 10.
std::chrono::duration<double> LockWaitBound() {
  if (const char* text = std::getenv("ZV_REGISTRY_LOCK_WAIT"); text != nullptr && *text != '\0') {
    char* end = nullptr;
    const double seconds = std::strtod(text, &end);
    if (*end == '\0' && seconds >= 0 && seconds < 1e6)
      return std::chrono::duration<double>(seconds);
  }
  return std::chrono::seconds(10);
}

// " by process 4242 (zvdb)" for the process that holds the flock on `fd`'s
// file, as /proc/locks tells; "" when it does not.
std::string LockHolder(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return "";
  std::ifstream locks("/proc/locks");
  const std::string inode = ":" + std::to_string(st.st_ino);
  for (std::string line; std::getline(locks, line);) {
    // "1: FLOCK  ADVISORY  WRITE 4242 08:01:1234 0 EOF"; a waiter's line has "->".
    std::istringstream fields(line);
    std::string number, type, advisory, mode, device;
    long pid = 0;
    if (!(fields >> number >> type >> advisory >> mode >> pid >> device)) continue;
    if (type != "FLOCK" || !device.ends_with(inode) || pid <= 0) continue;
    std::string name;
    std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/comm"), name);
    return " by process " + std::to_string(pid) + (name.empty() ? "" : " (" + name + ")");
  }
  return "";
}

// The advisory lock beside the hive, held across one read-modify-write.
class HiveLock {
 public:
  HiveLock() = default;
  HiveLock(const HiveLock&) = delete;
  HiveLock& operator=(const HiveLock&) = delete;
  ~HiveLock() {
    if (fd_ >= 0) ::close(fd_);
  }

  // Takes the lock of the hive file `hive`, waiting up to LockWaitBound() for
  // another process that holds it. On failure nothing is held: ERROR_ACCESS_DENIED
  // when the lock file cannot be opened or locked, ERROR_LOCK_VIOLATION when the
  // wait ran out; both with words.
  LONG Take(const std::string& hive) {
    const std::string path = hive + ".lock";
    // One that does not exist yet is made readable and writable by its owner
    // only, whatever the umask.
    fd_ = files::OpenOwnerOnly(path.c_str(), O_RDWR);
    if (fd_ < 0) return Failed(ERROR_ACCESS_DENIED, path + ": cannot be opened: " + Reason(errno));
    if (TryLock()) return ERROR_SUCCESS;
    int error = errno;
    if (error == EWOULDBLOCK) {
      const std::string holder = LockHolder(fd_);
      const auto bound = LockWaitBound();
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%g s", bound.count());
      if (Notice notice = g_notice.load(std::memory_order_acquire)) {
        notice("waiting up to " + std::string(seconds) + " for the registry " + hive +
               ": its lock " + path + " is held" + holder);
      }
      const auto deadline = std::chrono::steady_clock::now() + bound;
      auto pause = std::chrono::milliseconds(5);
      while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(100));
        if (TryLock()) return ERROR_SUCCESS;
        error = errno;
        if (error != EWOULDBLOCK) break;
      }
      if (error == EWOULDBLOCK) {
        Release();
        return Failed(ERROR_LOCK_VIOLATION, hive + ": its lock " + path + " is held" +
                                                (holder.empty() ? " by another process" : holder) +
                                                "; gave up after " + seconds);
      }
    }
    Release();
    return Failed(ERROR_ACCESS_DENIED, path + ": cannot be locked: " + Reason(error));
  }

 private:
  bool TryLock() {
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EINTR) return false;
    }
    return true;
  }
  void Release() {
    ::close(fd_);
    fd_ = -1;
  }

  int fd_ = -1;
};

// A change to the hive: returns its result code and sets *changed when the
// hive now differs from the file. A change that fails must leave the hive as it
// found it.
using Change = std::function<LONG(bool* changed)>;

// ERROR_BADDB, with words that name the file and the line.
LONG RefusedAt(const std::string& path, const Refusal& line) {
  return Failed(ERROR_BADDB, path + " line " + std::to_string(line.line) + ": " + line.problem +
                                 ": " + line.text + "; the file is left as it is");
}

// ERROR_SUCCESS when the hive as last read may be written over, else why not.
LONG Writable(State& s, const std::string& path) {
  if (!s.readable) return Failed(ERROR_ACCESS_DENIED, s.unreadable);
  if (const Refusal* refusal = s.hive.refusal()) return RefusedAt(path, *refusal);
  return ERROR_SUCCESS;
}

// Runs a change against the file's latest version under the hive lock and
// writes the result. When the write fails the cache is dropped, so later reads
// see the file as it still is.
LONG Mutate(State& s, const Change& change) {
  const std::string path = HivePath();
  // A file that is refused is refused before its folder gets a lock file.
  Refresh(s, path);
  if (const LONG writable = Writable(s, path); writable != ERROR_SUCCESS) return writable;
  // The file written, and locked, is the one a symbolic link leads to, so
  // that every path to it shares one lock and the link stays a link.
  std::string file;
  if (!FollowLinks(path, &file)) return Failed(ERROR_ACCESS_DENIED, path + ": " + Reason(errno));
  if (!MakeParentDirectories(file)) {
    return Failed(ERROR_ACCESS_DENIED, file + ": its folder cannot be made: " + Reason(errno));
  }
  HiveLock lock;
  if (const LONG locked = lock.Take(file); locked != ERROR_SUCCESS) return locked;
  Refresh(s, path);
  if (const LONG writable = Writable(s, path); writable != ERROR_SUCCESS) return writable;
  // Whatever the change does to the cached hive, reads may answer otherwise.
  ++s.version;
  bool changed = false;
  const LONG result = change(&changed);
  if (result != ERROR_SUCCESS || !changed) return result;
  FileId id;
  errno = 0;
  // A program's new hive is owner-only; an existing one keeps its mode unless
  // it is protected.
  const bool owner_only = s.protected_paths.contains(path) ||
                          (!s.id.exists && g_new_owner_only.load(std::memory_order_relaxed));
  if (!s.files->ReplaceFile(file, s.hive.Serialize(), owner_only, &id)) {
    s.loaded = false;
    return Failed(ERROR_WRITE_FAULT, file + ": cannot be written: " + Reason(errno));
  }
  s.id = id;
  return ERROR_SUCCESS;
}

// The key a handle names, for a read: a root looks at the file, an opened key
// uses the cache. Sets *result to the failure's code when there is no key.
Key* KeyForRead(State& s, HKEY handle, LONG* result) {
  const std::string* path = KeyPathOf(s, handle);
  if (path == nullptr) {
    *result = ERROR_INVALID_HANDLE;
    return nullptr;
  }
  const bool root = RootNamed(*path) != nullptr;
  if (root) {
    Refresh(s, HivePath());
  } else {
    EnsureLoaded(s);
  }
  Key* key = s.hive.Find(*path);
  if (key == nullptr) *result = root ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
  return key;
}

// The key a handle names, for a write inside Mutate; a root gets its section.
Key* KeyForWrite(State& s, const std::string& folded_path) {
  if (Key* key = s.hive.Find(folded_path)) return key;
  if (const Root* root = RootNamed(folded_path)) return &s.hive.Create(root->name);
  return nullptr;
}

// Sets the values of one key in one write of the hive.
LONG SetValues(HKEY handle, std::vector<Value> values) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  const std::string* found = KeyPathOf(s, handle);
  if (found == nullptr) return ERROR_INVALID_HANDLE;
  const std::string path = *found;
  return Mutate(s, [&](bool* changed) {
    Key* key = KeyForWrite(s, path);
    if (key == nullptr) return ERROR_KEY_DELETED;
    for (Value& value : values) {
      Value* old = key->FindValue(value.name);
      if (old == nullptr) {
        key->values.push_back(std::move(value));
      } else if (old->type != value.type || old->text != value.text ||
                 old->number != value.number) {
        old->type = value.type;
        old->text = std::move(value.text);
        old->number = value.number;
      } else {
        continue;
      }
      *changed = true;
    }
    return ERROR_SUCCESS;
  });
}

template <typename Out>
LONG QueryValue(HKEY handle, const std::string& name, Out* out) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  LONG result = ERROR_SUCCESS;
  Key* key = KeyForRead(s, handle, &result);
  if (key == nullptr) return result;
  const Value* value = key->FindValue(name);
  if (value == nullptr) return ERROR_FILE_NOT_FOUND;
  if constexpr (std::is_same_v<Out, std::string>) {
    if (out != nullptr) {
      *out = value->type == ValueType::String ? value->text : std::to_string(value->number);
    }
  } else {
    if (value->type != ValueType::Dword) return ERROR_UNSUPPORTED_TYPE;
    if (out != nullptr) *out = value->number;
  }
  return ERROR_SUCCESS;
}

// Opens (and, with `create`, creates) a key below a handle.
LONG OpenKey(HKEY parent, const std::string& subkey, bool create, HKEY* result) {
  if (result == nullptr) return Failed(ERROR_INVALID_PARAMETER, "no place for the key's handle");
  *result = 0;
  State& s = state();
  std::lock_guard lock(s.mutex);
  const std::string* base = KeyPathOf(s, parent);
  if (base == nullptr) return ERROR_INVALID_HANDLE;
  const std::string parent_path = *base;
  std::string path;
  std::string spelled_tail;
  if (const LONG named = SubkeyPath(parent_path, subkey, &path, &spelled_tail);
      named != ERROR_SUCCESS) {
    return named;
  }
  Refresh(s, HivePath());
  if (!Exists(s, path)) {
    if (!create) return s.readable ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
    const LONG made = Mutate(s, [&](bool* changed) {
      if (Exists(s, path)) return ERROR_SUCCESS;
      if (!Exists(s, parent_path)) return ERROR_KEY_DELETED;
      s.hive.Create(Spelling(s, parent_path) + spelled_tail);
      *changed = true;
      return ERROR_SUCCESS;
    });
    if (made != ERROR_SUCCESS) return made;
  }
  *result = NewHandle(s, path);
  return ERROR_SUCCESS;
}

template <typename Collect>
LONG Enumerate(HKEY handle, std::vector<std::string>* names, Collect collect) {
  if (names == nullptr) return Failed(ERROR_INVALID_PARAMETER, "no place for the names");
  State& s = state();
  std::lock_guard lock(s.mutex);
  LONG result = ERROR_SUCCESS;
  Key* key = KeyForRead(s, handle, &result);
  const std::string* path = KeyPathOf(s, handle);
  // A root without a section of its own may still have keys below it.
  if (key == nullptr && (path == nullptr || RootNamed(*path) == nullptr)) return result;
  *names = collect(s, *path, key);
  return ERROR_SUCCESS;
}

}  // namespace

std::string HivePath() {
  if (const char* path = std::getenv("ZV_REGISTRY"); path != nullptr && *path != '\0') {
    return path;
  }
  // Only an absolute XDG_CONFIG_HOME counts; a relative one is to be ignored.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/') {
    return std::string(config) + "/zv/registry.reg";
  }
  std::string home;
  if (const char* env = std::getenv("HOME"); env != nullptr && *env != '\0') {
    home = env;
  } else {
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr) {
      home = found->pw_dir;
    }
  }
  return home + "/.config/zv/registry.reg";
}

LONG RegOpenKey(HKEY parent, const std::string& subkey, HKEY* result) {
  return OpenKey(parent, subkey, false, result);
}

LONG RegCreateKey(HKEY parent, const std::string& subkey, HKEY* result) {
  return OpenKey(parent, subkey, true, result);
}

LONG RegCloseKey(HKEY key) {
  if (RootOf(key) != nullptr) return ERROR_SUCCESS;
  State& s = state();
  std::lock_guard lock(s.mutex);
  return s.handles.erase(key) == 1 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegDeleteKey(HKEY parent, const std::string& subkey) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  const std::string* base = KeyPathOf(s, parent);
  if (base == nullptr) return ERROR_INVALID_HANDLE;
  std::string path;
  if (const LONG named = SubkeyPath(*base, subkey, &path); named != ERROR_SUCCESS) return named;
  if (RootNamed(path) != nullptr) {
    return Failed(ERROR_ACCESS_DENIED, "the root " + Spelling(s, path) + " cannot be deleted");
  }
  Refresh(s, HivePath());
  // A hive that cannot be read is refused by the write, with its reason.
  if (s.readable && !Exists(s, path)) return ERROR_FILE_NOT_FOUND;
  return Mutate(s, [&](bool* changed) {
    if (!s.hive.Erase(path)) return ERROR_FILE_NOT_FOUND;
    *changed = true;
    return ERROR_SUCCESS;
  });
}

LONG RegQueryValue(HKEY key, const std::string& name, std::string* value) {
  return QueryValue(key, name, value);
}

LONG RegQueryValue(HKEY key, const std::string& name, std::uint32_t* value) {
  return QueryValue(key, name, value);
}

LONG RegSetValue(HKEY key, const std::string& name, const std::string& value) {
  return SetValues(key, {Value{name, ValueType::String, value, 0}});
}

LONG RegSetValue(HKEY key, const std::string& name, std::uint32_t value) {
  return SetValues(key, {Value{name, ValueType::Dword, "", value}});
}

LONG RegSetValues(HKEY key, const std::vector<std::pair<std::string, std::string>>& values) {
  std::vector<Value> set;
  set.reserve(values.size());
  for (const auto& [name, text] : values) set.push_back(Value{name, ValueType::String, text, 0});
  return SetValues(key, std::move(set));
}

LONG RegDeleteValue(HKEY key, const std::string& name) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  const std::string* found = KeyPathOf(s, key);
  if (found == nullptr) return ERROR_INVALID_HANDLE;
  const std::string path = *found;
  return Mutate(s, [&](bool* changed) {
    Key* k = s.hive.Find(path);
    if (k == nullptr) return RootNamed(path) != nullptr ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
    Value* v = k->FindValue(name);
    if (v == nullptr) return ERROR_FILE_NOT_FOUND;
    k->values.erase(k->values.begin() + (v - k->values.data()));
    *changed = true;
    return ERROR_SUCCESS;
  });
}

LONG RegEnumKeys(HKEY key, std::vector<std::string>* names) {
  return Enumerate(key, names,
                   [](State& s, const std::string& path, Key*) { return s.hive.Children(path); });
}

LONG RegEnumValues(HKEY key, std::vector<std::string>* names) {
  return Enumerate(key, names, [](State&, const std::string&, Key* k) {
    std::vector<std::string> out;
    if (k != nullptr) {
      for (const Value& v : k->values) out.push_back(v.name);
    }
    return out;
  });
}

std::uint64_t RegHiveVersion() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  Refresh(s, HivePath());
  return s.version;
}

LONG RegProtectHive() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.protected_paths.insert(HivePath());
  return Mutate(s, [&](bool* changed) {
    *changed = s.id.exists;  // rewrite an existing hive at once, with its new mode
    return ERROR_SUCCESS;
  });
}

LONG RegCheckHive() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  const std::string path = HivePath();
  Refresh(s, path);
  if (const LONG writable = Writable(s, path); writable != ERROR_SUCCESS) return writable;
  if (const Refusal* unread = s.hive.unread()) return RefusedAt(path, *unread);
  return ERROR_SUCCESS;
}

std::string RegLastError() {
  return t_last_error;
}

std::string RegFailureText(LONG code, std::string_view key) {
  switch (code) {
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_FAULT:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BADDB:
    case ERROR_INVALID_PARAMETER:
      return t_last_error;
    default:
      return HivePath() + ": " + (key.empty() ? "" : std::string(key) + ": ") + "registry error " +
             std::to_string(code);
  }
}

Notice RegSetNotice(Notice notice) {
  return g_notice.exchange(notice, std::memory_order_acq_rel);
}

void RegSetUpForProgram(const char* program) {
  g_program.store(program, std::memory_order_release);
  g_new_owner_only.store(true, std::memory_order_relaxed);
  RegSetNotice([](const std::string& line) {
    std::fprintf(stderr, "%s: %s\n", g_program.load(std::memory_order_acquire), line.c_str());
  });
}

HiveFiles* SetHiveFilesForTesting(HiveFiles* files) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  HiveFiles* previous = s.files;
  s.files = files != nullptr ? files : HiveFiles::Default();
  s.loaded = false;
  return previous;
}

}  // namespace zv::registry
