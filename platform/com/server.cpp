#include "platform/com/server.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "platform/automation/name_index.h"
#include "platform/complus/context.h"
#include "platform/files/file_kind.h"
#include "platform/registry/registry.h"

namespace zv::com {
namespace {

using automation::Error;
using automation::MakeError;
namespace errors = automation::errors;
namespace reg = zv::registry;

using GetClassFactoryFn = ClassFactory* (*)(const char* progid);
using RegisterServerFn = int (*)(const char* library_path, int register_not_unregister);

// A ProgID names one key right below HKEY_CLASSES_ROOT; a separator would let
// the caller's text walk elsewhere in the registry.
bool IsValidProgId(const std::string& progid) {
  return !progid.empty() && progid.find_first_of("\\/") == std::string::npos;
}

class ServerCache {
 public:
  static ServerCache& Instance() {
    // Never destroyed: objects and factories of loaded servers may outlive
    // static destruction of this library.
    static ServerCache* cache = new ServerCache;
    return *cache;
  }

  ClassFactory* Factory(const std::string& progid) {
    // A loop that creates one object per row asks for the same ProgID each
    // time: the thread's last answer stands, without the lock or a hash,
    // for as long as no factory has been forgotten since.
    LastFactory& last = t_last;
    if (last.factory != nullptr && last.generation == generation_.load(std::memory_order_acquire) &&
        last.progid == progid) {
      return last.factory;
    }
    std::lock_guard<std::recursive_mutex> lock(mu_);
    ClassFactory* factory = Lookup(progid);
    last.progid = progid;
    last.factory = factory;
    last.generation = generation_.load(std::memory_order_relaxed);
    return factory;
  }

  // The handle of a library, loaded on first use and then kept. Null, with
  // *why naming the file and the reason, when it cannot be loaded.
  void* Load(const std::string& path, std::string* why) {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    if (auto it = libraries_.find(path); it != libraries_.end()) return it->second;
    // The loader would open a FIFO and wait there for a writer.
    if (const std::string not_regular = files::WhyNotARegularFile(path); !not_regular.empty()) {
      *why = path + ": " + not_regular + ", not a library";
      return nullptr;
    }
    dlerror();
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
      const char* e = dlerror();
      const std::string text = e != nullptr ? e : "the loader gave no reason";
      // The loader's words name the file that failed, which may be another
      // library this one needs.
      *why = text.starts_with(path) ? text : path + " cannot be loaded: " + text;
      return nullptr;
    }
    libraries_.emplace(path, lib);
    return lib;
  }

  void Forget(const std::string& progid) {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    factories_.erase(progid);
    generation_.fetch_add(1, std::memory_order_release);
  }

  void ForgetAll() {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    factories_.clear();
    generation_.fetch_add(1, std::memory_order_release);
  }

 private:
  // A thread's last answer, and the generation of the cache it came from.
  struct LastFactory {
    std::string progid;  // as the caller spelled it
    ClassFactory* factory = nullptr;
    std::uint64_t generation = 0;
  };
  static thread_local LastFactory t_last;

  // The cached factory of a ProgID, else the one of the library that the
  // registry names for it (then cached). Called with mu_ held.
  ClassFactory* Lookup(const std::string& progid) {
    if (auto it = factories_.find(progid); it != factories_.end()) return it->second;
    if (!IsValidProgId(progid)) Fail(progid, "not a ProgID");
    std::string path;
    if (!LookUpServer(progid, &path)) Fail(progid, "the class is not registered");
    std::string why;
    void* lib = Load(path, &why);
    if (lib == nullptr) Fail(progid, why);
    auto get = reinterpret_cast<GetClassFactoryFn>(dlsym(lib, "ZvGetClassFactory"));
    if (get == nullptr) Fail(progid, path + " exports no ZvGetClassFactory");
    ClassFactory* factory = get(progid.c_str());
    if (factory == nullptr) Fail(progid, path + " has no factory for the class");
    factories_.emplace(progid, factory);
    return factory;
  }

  [[noreturn]] static void Fail(const std::string& progid, const std::string& why) {
    throw MakeError(errors::kCannotCreateObject, progid + " (" + why + ")");
  }

  static bool LookUpServer(const std::string& progid, std::string* path) {
    reg::HKEY key = 0;
    if (reg::RegOpenKey(reg::HKEY_CLASSES_ROOT, progid, &key) != reg::ERROR_SUCCESS) return false;
    const reg::LONG rc = reg::RegQueryValue(key, "InprocServer32", path);
    reg::RegCloseKey(key);
    return rc == reg::ERROR_SUCCESS && !path->empty();
  }

  // Recursive: a server's ZvGetClassFactory may itself create objects.
  std::recursive_mutex mu_;
  // ProgIDs are matched as the registry matches key names: without regard to case.
  std::unordered_map<std::string, ClassFactory*, automation::NameHash, automation::NameEqual>
      factories_;
  std::unordered_map<std::string, void*> libraries_;
  // Counts what was forgotten; changes under mu_.
  std::atomic<std::uint64_t> generation_{0};
};

thread_local ServerCache::LastFactory ServerCache::t_last;

// What this thread's RegisterServer calls did since RegisterLibrary began to
// listen, so that it can say what a library's ZvRegisterServer did.
struct Report {
  bool used = false;    // RegisterServer ran
  int classes = 0;      // entries written, or removed
  std::string failure;  // the first failure, in words
  // The classes that another library's path holds: (that path, its ProgIDs).
  std::vector<std::pair<std::string, std::vector<std::string>>> elsewhere;
};
thread_local Report t_report;

// Whether a registered path names the library at `path`: the same text, or
// the same file by another path. Looks at the files' status only.
bool SameLibrary(const std::string& registered, const std::string& path) {
  if (registered == path) return true;
  struct stat a, b;
  return ::stat(registered.c_str(), &a) == 0 && ::stat(path.c_str(), &b) == 0 &&
         a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes the key of a class when it names the library; answers the failure.
long Unregister(const std::string& library_path, const std::string& progid) {
  reg::HKEY key = 0;
  const reg::LONG opened = reg::RegOpenKey(reg::HKEY_CLASSES_ROOT, progid, &key);
  if (opened == reg::ERROR_FILE_NOT_FOUND) return reg::ERROR_SUCCESS;
  if (opened != reg::ERROR_SUCCESS) return opened;
  std::string owner;
  const reg::LONG queried = reg::RegQueryValue(key, "InprocServer32", &owner);
  reg::RegCloseKey(key);
  // A copy of the library, or another one, may have taken the class since.
  if (queried != reg::ERROR_SUCCESS) return reg::ERROR_SUCCESS;
  if (!SameLibrary(owner, library_path)) {
    auto& others = t_report.elsewhere;
    auto it =
        std::find_if(others.begin(), others.end(), [&](const auto& o) { return o.first == owner; });
    if (it == others.end()) it = others.insert(others.end(), {owner, {}});
    it->second.push_back(progid);
    return reg::ERROR_SUCCESS;
  }
  const reg::LONG deleted = reg::RegDeleteKey(reg::HKEY_CLASSES_ROOT, progid);
  if (deleted == reg::ERROR_SUCCESS) ++t_report.classes;
  return deleted == reg::ERROR_FILE_NOT_FOUND ? reg::ERROR_SUCCESS : deleted;
}

// Deletes an object, deactivating it first if it was activated. Never throws:
// it runs wherever the last reference goes, destructors included.
struct ActivatedDeleter {
  bool activated = false;
  void operator()(Object* obj) const noexcept {
    if (activated) {
      if (auto* control = dynamic_cast<complus::ObjectControl*>(obj)) {
        try {
          control->ObjectControl_Deactivate();
        } catch (...) {
          // Deactivation releases what the object holds; a failure there
          // must not keep the object alive or escape a release.
        }
      }
    }
    delete obj;
  }
};

}  // namespace

ObjectPtr Activate(std::unique_ptr<Object> obj) {
  if (!obj) return nullptr;
  // Outside an activity nothing is activated: spare the cast.
  if (complus::GetObjectContext() == nullptr) return ObjectPtr(std::move(obj));
  auto* control = dynamic_cast<complus::ObjectControl*>(obj.get());
  if (control == nullptr) return ObjectPtr(std::move(obj));
  // Shared before activation, so that Activate may already hand out
  // shared_from_this(); a failed activation destroys it undeactivated.
  ObjectPtr shared(obj.release(), ActivatedDeleter{});
  control->ObjectControl_Activate();
  std::get_deleter<ActivatedDeleter>(shared)->activated = true;
  return shared;
}

ObjectPtr CreateObject(const std::string& progid) {
  ClassFactory* factory = ServerCache::Instance().Factory(progid);
  if (complus::GetObjectContext() == nullptr) {
    // Outside an activity nothing is activated: the object is shared as made.
    ObjectPtr shared = factory->CreateShared();
    if (!shared) throw MakeError(errors::kCannotCreateObject, progid + " (the factory refused)");
    return shared;
  }
  std::unique_ptr<Object> obj = factory->CreateInstance();
  if (!obj) throw MakeError(errors::kCannotCreateObject, progid + " (the factory refused)");
  return Activate(std::move(obj));
}

long RegisterServer(const std::string& library_path, const std::vector<ServerClass>& classes,
                    bool reg_not_unreg) {
  t_report.used = true;
  long first_failure = reg::ERROR_SUCCESS;
  auto keep = [&](long rc, std::string words) {
    if (first_failure != reg::ERROR_SUCCESS) return;
    first_failure = rc;
    if (t_report.failure.empty()) t_report.failure = std::move(words);
  };
  // True when rc is a success; a failure is kept, its words taken at once.
  auto note = [&](long rc, const std::string& progid) {
    if (rc == reg::ERROR_SUCCESS) return true;
    keep(rc, reg::RegFailureText(rc, "HKEY_CLASSES_ROOT\\" + progid));
    return false;
  };
  for (const ServerClass& c : classes) {
    if (!IsValidProgId(c.progid)) {
      keep(reg::ERROR_INVALID_PARAMETER, "\"" + c.progid + "\" is not a ProgID");
      continue;
    }
    ServerCache::Instance().Forget(c.progid);
    // A hive that refused one class refuses the next (and would make it wait
    // out a held lock again): the first failure ends the work.
    if (!reg_not_unreg) {
      if (!note(Unregister(library_path, c.progid), c.progid)) break;
      continue;
    }
    reg::HKEY key = 0;
    if (!note(reg::RegCreateKey(reg::HKEY_CLASSES_ROOT, c.progid, &key), c.progid)) break;
    const bool written = note(reg::RegSetValue(key, "InprocServer32", library_path), c.progid) &&
                         note(reg::RegSetValue(key, "Class", c.class_name), c.progid);
    reg::RegCloseKey(key);
    if (!written) break;
    ++t_report.classes;
  }
  return first_failure;
}

long RegisterLibrary(const std::string& library_path, bool reg_not_unreg, std::string* detail,
                     int* classes) {
  std::string ignored;
  std::string& why = detail != nullptr ? *detail : ignored;
  if (classes != nullptr) *classes = -1;
  // The registry keeps the absolute path, so that the server is found from
  // any working directory and never through the loader's search path.
  char resolved[PATH_MAX];
  if (realpath(library_path.c_str(), resolved) == nullptr) {
    why = library_path + ": " + std::generic_category().message(errno);
    return reg::ERROR_FILE_NOT_FOUND;
  }
  const std::string path = resolved;
  void* lib = ServerCache::Instance().Load(path, &why);
  if (lib == nullptr) return reg::ERROR_FILE_NOT_FOUND;
  auto fn = reinterpret_cast<RegisterServerFn>(dlsym(lib, "ZvRegisterServer"));
  if (fn == nullptr) {
    why = path + " exports no ZvRegisterServer";
    return ERROR_PROC_NOT_FOUND;
  }
  t_report = Report{};
  const int rc = fn(path.c_str(), reg_not_unreg ? 1 : 0);
  const Report report = std::exchange(t_report, Report{});
  if (classes != nullptr && report.used) *classes = report.classes;
  const std::string what = (reg_not_unreg ? "registering " : "unregistering ") + path;
  if (rc != 0) {
    why = what + " failed with " + std::to_string(rc) +
          (report.failure.empty() ? "" : ": " + report.failure);
  } else if (!reg_not_unreg && report.used && report.classes == 0) {
    why = "nothing to unregister: no class in " + reg::HivePath() + " names " + path;
    for (const auto& [owner, progids] : report.elsewhere) {
      why += "; " + owner + " holds";
      for (const std::string& progid : progids)
        why += (&progid == &progids[0] ? " " : ", ") + progid;
    }
  }
  return rc;
}

void ResetFactoryCache() {
  ServerCache::Instance().ForgetAll();
}

}  // namespace zv::com
