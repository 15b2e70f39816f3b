/*
 * Keeps one process-wide list of classes and answers lookups by ProgID from it, comparing names
 * without regard to case. Registrations fill the list while the library loads; the two exports
 * then turn a ProgID into a factory, or the whole list into server registrations.
 */
#include "core/classes.h"

#include <cstdio>
#include <cstdlib>

#include "platform/automation/conversions.h"

namespace zv::core {
namespace {

// A local static is built on first use, so classes registering from other files' static
// initialisers find it ready whatever the initialisation order.
std::vector<ClassEntry>& Table() {
  static std::vector<ClassEntry> table;
  return table;
}

}  // namespace

std::string ProgId(std::string_view class_name) {
  return std::string(kProgIdPrefix) + std::string(class_name);
}

void RegisterClass(ClassEntry entry) {
  for (const ClassEntry& known : Table()) {
    if (automation::EqualsNoCase(known.class_name, entry.class_name)) {
      std::fprintf(stderr, "corvane_stage: class %s registered twice\n", entry.class_name.c_str());
      std::abort();
    }
  }
  Table().push_back(std::move(entry));
}

const std::vector<ClassEntry>& Classes() {
  return Table();
}

// The result points into the vector, so a later registration could leave it dangling; keep it only
// once loading is over.
const ClassEntry* FindClass(std::string_view progid) {
  // The bare prefix is refused as well, so the name looked up below is never empty.
  // "ziveviza.CCLIENT" finds cClient.
  if (progid.size() <= kProgIdPrefix.size() ||
      !automation::EqualsNoCase(progid.substr(0, kProgIdPrefix.size()), kProgIdPrefix)) {
    return nullptr;
  }
  std::string_view name = progid.substr(kProgIdPrefix.size());
  for (const ClassEntry& entry : Table()) {
    if (automation::EqualsNoCase(entry.class_name, name)) return &entry;
  }
  return nullptr;
}

}  // namespace zv::core

// The in-process server's two exports.
ZV_SERVER_EXPORT zv::com::ClassFactory* ZvGetClassFactory(const char* progid) {
  if (progid == nullptr) return nullptr;
  const zv::core::ClassEntry* entry = zv::core::FindClass(progid);
  return entry == nullptr ? nullptr : entry->factory;
}

ZV_SERVER_EXPORT int ZvRegisterServer(const char* library_path, int reg) {
  if (library_path == nullptr) return 87;  // ERROR_INVALID_PARAMETER
  std::vector<zv::com::ServerClass> classes;
  for (const zv::core::ClassEntry& entry : zv::core::Classes()) {
    classes.push_back({zv::core::ProgId(entry.class_name), entry.class_name});
  }
  return static_cast<int>(zv::com::RegisterServer(library_path, classes, reg != 0));
}
