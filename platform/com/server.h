// In-process servers and object creation by ProgID.
//
// A server library exports two C functions:
//   zv::com::ClassFactory* ZvGetClassFactory(const char* progid);
//   int ZvRegisterServer(const char* library_path, int register_not_unregister);
// Registration writes, for each class, HKEY_CLASSES_ROOT\<ProgID> with the values
// "InprocServer32" (the library's path) and "Class" (the class name); unregistering
// removes those keys. CreateObject reads that key, loads the library once per
// process, asks its factory, and caches the factory, so that creating one object
// per row costs a hash lookup and an allocation.
//
// Inside an activity (complus::Activity) a created object that implements
// complus::ObjectControl is activated right after creation and deactivated when
// its last reference is released.
//
// All functions are thread-safe: the factory cache is guarded by one mutex,
// and a factory's CreateInstance runs outside it, so a server's factories must
// allow concurrent calls. Libraries stay loaded until the process ends; the
// factories they hand out must live as long.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/com/object.h"

namespace zv::com {

class ClassFactory {
 public:
  ClassFactory() = default;
  ClassFactory(const ClassFactory&) = delete;
  ClassFactory& operator=(const ClassFactory&) = delete;
  virtual ~ClassFactory() = default;
  // A new instance; the caller owns it.
  virtual std::unique_ptr<Object> CreateInstance() = 0;
  // A new instance shared as it is (for an object that no activation
  // needs): by default CreateInstance's; a factory may make the object and
  // its count in one block.
  virtual ObjectPtr CreateShared() { return ObjectPtr(CreateInstance()); }
};

// A factory for class T that is default-constructible.
template <class T>
class DefaultFactory final : public ClassFactory {
 public:
  std::unique_ptr<Object> CreateInstance() override { return std::make_unique<T>(); }
  ObjectPtr CreateShared() override { return std::make_shared<T>(); }
};

// Creates an object by ProgID. An unknown ProgID, a library that cannot be
// loaded or a factory that refuses is error 429, whose description names the
// ProgID and why; nothing is cached then, so a later registration is seen.
// An error that Activate raises propagates, the object destroyed.
ObjectPtr CreateObject(const std::string& progid);

// Shares a new object with the same activation as CreateObject (used by a
// server for its own classes when it already holds the factory, and by tests).
// Inside an activity an ObjectControl object is activated now; if that throws,
// the object is destroyed without deactivation and the error propagates. The
// last release then deactivates it (errors ignored) and deletes it. Outside an
// activity, or for other objects, the pointer is shared as it is. A null obj
// gives a null pointer.
ObjectPtr Activate(std::unique_ptr<Object> obj);

// What a server library's ZvRegisterServer does: one entry per class.
struct ServerClass {
  std::string progid;
  std::string class_name;
};
// Writes (or, with reg false, removes) the registry entries of the classes,
// and forgets their cached factories. Removing takes only the keys whose
// "InprocServer32" names this library (by the same path, or the same file by
// another): a copy of a library never unregisters the original. Returns a
// registry result code: 0 when every entry was written (removing one that is
// not there, or another library's, is no failure), else the first failure,
// ERROR_INVALID_PARAMETER for a ProgID that is empty or holds a key separator.
// A registry failure ends the work; entries before it stay written.
long RegisterServer(const std::string& library_path, const std::vector<ServerClass>& classes,
                    bool reg);
// Registers or unregisters a library by loading it and calling its
// ZvRegisterServer with its absolute path (what zvreg does). Returns 0 on
// success, else ERROR_FILE_NOT_FOUND (2) for a library that cannot be found or
// loaded (or is no regular file: a FIFO is refused, never opened),
// ERROR_PROC_NOT_FOUND (127) for one without ZvRegisterServer, or what
// ZvRegisterServer returned. On failure *detail (when given) says why, naming
// the file that failed and the reason in the system's words (for a registry
// failure, the hive file and RegLastError's words). *classes (when given)
// receives how many classes were written or removed, -1 when the library's
// ZvRegisterServer did not go through RegisterServer; an unregistration that
// removed none succeeds, and *detail then says that there was nothing to
// unregister, and which library each class names instead.
inline constexpr long ERROR_PROC_NOT_FOUND = 127;
long RegisterLibrary(const std::string& library_path, bool reg, std::string* detail = nullptr,
                     int* classes = nullptr);

// Forgets the cached factories of libraries (tests that re-register).
void ResetFactoryCache();

}  // namespace zv::com

#define ZV_SERVER_EXPORT extern "C" __attribute__((visibility("default")))
