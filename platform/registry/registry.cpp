#include "platform/registry/registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <set>
#include <unordered_map>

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
  bool readable = true;  // false when the file exists but could not be read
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
  if (!s.files->ReadFile(path, &text, &s.id)) {
    // Read again next time; meanwhile nothing is found and nothing written.
    s.readable = false;
    s.loaded = false;
    return;
  }
  s.hive = Hive::Parse(text);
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

// Opens the lock file beside the hive; one that does not exist yet is made
// readable and writable by its owner only, whatever the umask.
int OpenLockFile(const std::string& path) {
  return files::OpenOwnerOnly(path.c_str(), O_RDWR);
}

// The advisory lock beside the hive, held across one read-modify-write.
class HiveLock {
 public:
  explicit HiveLock(const std::string& hive_path) : fd_(OpenLockFile(hive_path + ".lock")) {
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        ::close(fd_);
        fd_ = -1;
        return;
      }
    }
  }
  HiveLock(const HiveLock&) = delete;
  HiveLock& operator=(const HiveLock&) = delete;
  ~HiveLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool held() const { return fd_ >= 0; }

 private:
  int fd_;
};

// A change to the hive: returns its result code and sets *changed when the
// hive now differs from the file. A change that fails must leave the hive as it
// found it.
using Change = std::function<LONG(bool* changed)>;

// Runs a change against the file's latest version under the hive lock and
// writes the result. When the write fails the cache is dropped, so later reads
// see the file as it still is.
LONG Mutate(State& s, const Change& change) {
  const std::string path = HivePath();
  if (!MakeParentDirectories(path)) return ERROR_ACCESS_DENIED;
  HiveLock lock(path);
  if (!lock.held()) return ERROR_ACCESS_DENIED;
  Refresh(s, path);
  if (!s.readable) return ERROR_ACCESS_DENIED;
  // Whatever the change does to the cached hive, reads may answer otherwise.
  ++s.version;
  bool changed = false;
  const LONG result = change(&changed);
  if (result != ERROR_SUCCESS || !changed) return result;
  FileId id;
  if (!s.files->ReplaceFile(path, s.hive.Serialize(), s.protected_paths.contains(path), &id)) {
    s.loaded = false;
    return ERROR_WRITE_FAULT;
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

LONG SetValue(HKEY handle, Value value) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  const std::string* found = KeyPathOf(s, handle);
  if (found == nullptr) return ERROR_INVALID_HANDLE;
  const std::string path = *found;
  return Mutate(s, [&](bool* changed) {
    Key* key = KeyForWrite(s, path);
    if (key == nullptr) return ERROR_KEY_DELETED;
    Value* old = key->FindValue(value.name);
    if (old == nullptr) {
      key->values.push_back(std::move(value));
    } else if (old->type != value.type || old->text != value.text || old->number != value.number) {
      old->type = value.type;
      old->text = std::move(value.text);
      old->number = value.number;
    } else {
      return ERROR_SUCCESS;
    }
    *changed = true;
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
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = 0;
  State& s = state();
  std::lock_guard lock(s.mutex);
  const std::string* base = KeyPathOf(s, parent);
  if (base == nullptr) return ERROR_INVALID_HANDLE;
  const std::string parent_path = *base;
  std::string spelled_tail;
  if (!AppendSubkey(subkey, &spelled_tail)) return ERROR_INVALID_PARAMETER;
  const std::string path = parent_path + Fold(spelled_tail);
  Refresh(s, HivePath());
  if (!Exists(s, path)) {
    if (!create) return ERROR_FILE_NOT_FOUND;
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
  if (names == nullptr) return ERROR_INVALID_PARAMETER;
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
  std::string tail;
  if (!AppendSubkey(subkey, &tail)) return ERROR_INVALID_PARAMETER;
  const std::string path = *base + Fold(tail);
  if (RootNamed(path) != nullptr) return ERROR_ACCESS_DENIED;
  Refresh(s, HivePath());
  if (!Exists(s, path)) return ERROR_FILE_NOT_FOUND;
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
  return SetValue(key, Value{name, ValueType::String, value, 0});
}

LONG RegSetValue(HKEY key, const std::string& name, std::uint32_t value) {
  return SetValue(key, Value{name, ValueType::Dword, "", value});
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

HiveFiles* SetHiveFilesForTesting(HiveFiles* files) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  HiveFiles* previous = s.files;
  s.files = files != nullptr ? files : HiveFiles::Default();
  s.loaded = false;
  return previous;
}

}  // namespace zv::registry
