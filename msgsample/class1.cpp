/*
 * Shows a message box on request and exports the two functions through which the library is
 * registered and its class factory found. A late-bound call reaches the method through the member
 * table in the class info, whose lambda casts the object back to its class and returns an empty
 * Variant.
 */
#include "msgsample/class1.h"

#include <strings.h>

#include "platform/com/server.h"
#include "platform/forms/window/msgbox.h"

namespace pellorin {
namespace {

using zv::com::Member;
using zv::com::MemberKind;
using zv::com::Variant;

constexpr const char* kProgId = "Pellorin.Class1";

// The project's name is the title its message boxes carry.
const zv::forms::App kApp("Pellorin");

}  // namespace

const zv::com::ClassInfo& Class1::GetClassInfo() const {
  static const zv::com::ClassInfo info("Class1", "_Class1",
                                       {Member{"test", MemberKind::Method, 0x60030000,
                                               [](zv::com::Object& self, std::span<Variant>) {
                                                 static_cast<Class1&>(self).test();
                                                 return Variant();
                                               }}});
  return info;
}

void Class1::test() {
  kApp.MsgBox("hey", zv::forms::vbOKOnly);
}

}  // namespace pellorin

// Returns nullptr for a null or foreign ProgID. Case is ignored, so "pellorin.class1" matches too.
// The factory is static: callers must not delete it.
ZV_SERVER_EXPORT zv::com::ClassFactory* ZvGetClassFactory(const char* progid) {
  static zv::com::DefaultFactory<pellorin::Class1> factory;
  return progid != nullptr && ::strcasecmp(progid, pellorin::kProgId) == 0 ? &factory : nullptr;
}

ZV_SERVER_EXPORT int ZvRegisterServer(const char* library_path, int register_not_unregister) {
  return static_cast<int>(zv::com::RegisterServer(library_path, {{pellorin::kProgId, "Class1"}},
                                                  register_not_unregister != 0));
}
