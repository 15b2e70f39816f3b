// The ProgID table of the library: every class registers itself here once, at
// load time, and the server exports (ZvGetClassFactory, ZvRegisterServer) and
// the catalogue test read it.
//
// Registration happens during static initialisation of the library; after
// that the table is only read, from any thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dispatch.h"
#include "platform/com/server.h"

namespace zv::core {

// The library's ProgIDs are "Ziveviza." followed by the class name.
inline constexpr std::string_view kProgIdPrefix = "Ziveviza.";
std::string ProgId(std::string_view class_name);

struct ClassEntry {
  std::string class_name;  // "cClient"
  com::ClassFactory* factory = nullptr;
  // The procedures the class calls, with what it sends and reads (for the test
  // that checks every class against the catalogue).
  std::function<std::vector<ProcedureUse>()> procedures;
  // The field names that ReadRow of an entity class takes, and those that one
  // of its readers takes ("" for ReadRow; none for a reader the class lacks):
  // a collection's loaders read what the reader they name takes.
  std::function<std::vector<Text>()> read_fields;
  std::function<std::vector<Text>(std::string_view reader)> reader_fields;
};

// Adds a class. A second class of the same name is a programming error and
// aborts at load time.
void RegisterClass(ClassEntry entry);
// Every registered class, in registration order.
const std::vector<ClassEntry>& Classes();
// The class of a ProgID (case-insensitive), or null.
const ClassEntry* FindClass(std::string_view progid);

}  // namespace zv::core
