/*
 * Maps each VarType to a fixed name held in a string literal, so the returned pointer stays valid
 * for the whole run.
 */
#include "platform/automation/variant.h"

namespace zv::automation {

const char* TypeName(VarType t) noexcept {
  switch (t) {
    case VarType::Empty:
      return "Empty";
    case VarType::Null:
      return "Null";
    case VarType::Integer:
      return "Integer";
    case VarType::Long:
      return "Long";
    case VarType::Double:
      return "Double";
    case VarType::Currency:
      return "Currency";
    case VarType::Date:
      return "Date";
    case VarType::Text:
      return "String";
    case VarType::Boolean:
      return "Boolean";
    case VarType::Object:
      return "Object";
    case VarType::Missing:
      // A missing argument is an error value to the script host.
      return "Error";
  }
  // Reached only when t holds a number outside the enumerators, as a cast can produce.
  return "Unknown";
}

}  // namespace zv::automation
