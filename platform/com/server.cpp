#include "platform/com/server.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "platform/automation/name_index.h"
#include "platform/complus/context.h"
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

  // The handle of a library, loaded on first use and then kept.
  void* Load(const std::string& path, std::string* why) {
    std::lock_guard<std::recursive_mutex> lock(mu_);
    if (auto it = libraries_.find(path); it != libraries_.end()) return it->second;
    dlerror();
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
      const char* e = dlerror();
      *why = e != nullptr ? e : ("cannot load " + path);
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
  long first_failure = reg::ERROR_SUCCESS;
  auto note = [&](long rc) {
    if (rc != reg::ERROR_SUCCESS && first_failure == reg::ERROR_SUCCESS) first_failure = rc;
  };
  for (const ServerClass& c : classes) {
    if (!IsValidProgId(c.progid)) {
      note(reg::ERROR_INVALID_PARAMETER);
      continue;
    }
    ServerCache::Instance().Forget(c.progid);
    if (reg_not_unreg) {
      reg::HKEY key = 0;
      const reg::LONG rc = reg::RegCreateKey(reg::HKEY_CLASSES_ROOT, c.progid, &key);
      note(rc);
      if (rc != reg::ERROR_SUCCESS) continue;
      note(reg::RegSetValue(key, "InprocServer32", library_path));
      note(reg::RegSetValue(key, "Class", c.class_name));
      reg::RegCloseKey(key);
    } else {
      const reg::LONG rc = reg::RegDeleteKey(reg::HKEY_CLASSES_ROOT, c.progid);
      if (rc != reg::ERROR_FILE_NOT_FOUND) note(rc);
    }
  }
  return first_failure;
}

long RegisterLibrary(const std::string& library_path, bool reg_not_unreg, std::string* detail) {
  std::string ignored;
  std::string& why = detail != nullptr ? *detail : ignored;
  // The registry keeps the absolute path, so that the server is found from
  // any working directory and never through the loader's search path.
  char resolved[PATH_MAX];
  if (realpath(library_path.c_str(), resolved) == nullptr) {
    why = library_path + ": no such file";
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
  const int rc = fn(path.c_str(), reg_not_unreg ? 1 : 0);
  if (rc != 0) why = path + ": ZvRegisterServer failed with " + std::to_string(rc);
  return rc;
}

void ResetFactoryCache() {
  ServerCache::Instance().ForgetAll();
}

}  // namespace zv::com
