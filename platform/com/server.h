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
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/com/object.h"

namespace zv::com {

class ClassFactory {
 public:
  virtual ~ClassFactory() = default;
  // A new instance; the caller owns it.
  virtual std::unique_ptr<Object> CreateInstance() = 0;
};

// A factory for class T that is default-constructible.
template <class T>
class DefaultFactory final : public ClassFactory {
 public:
  std::unique_ptr<Object> CreateInstance() override { return std::make_unique<T>(); }
};

// Creates an object by ProgID. An unknown ProgID, a library that cannot be
// loaded or a factory that refuses is error 429.
ObjectPtr CreateObject(const std::string& progid);

// Creates an object from a factory directly, with the same activation as
// CreateObject (used by a server for its own classes when it already holds the
// factory, and by tests).
ObjectPtr Activate(std::unique_ptr<Object> obj);

// What a server library's ZvRegisterServer does: one entry per class.
struct ServerClass {
  std::string progid;
  std::string class_name;
};
// Writes (or, with reg false, removes) the registry entries of the classes.
// Returns a registry result code.
long RegisterServer(const std::string& library_path, const std::vector<ServerClass>& classes,
                    bool reg);
// Registers or unregisters a library by loading it and calling its
// ZvRegisterServer (what zvreg does). Returns 0 on success.
long RegisterLibrary(const std::string& library_path, bool reg);

// Forgets the cached factories of libraries (tests that re-register).
void ResetFactoryCache();

}  // namespace zv::com

#define ZV_SERVER_EXPORT extern "C" __attribute__((visibility("default")))
