// The property subgroups: named subdivisions of one property group.
// cPropertySubGroup follows the entity contract with date values and no
// NullFlags, and carries two values of its group as loaded (its name and its
// client), which it never saves; cPropertySubGroups follows the collection
// contract and adds the subgroups of one group of one client as an XML
// drop-down built from the two keys alone.
//
// Both keep the command of an operation until their next operation,
// deactivation or destruction; only the drop-down releases its command at its
// end.
//
// Objects are used by one thread at a time.
#pragma once

#include <cstdint>

#include "core/collection.h"
#include "core/entity.h"

namespace zv::core {

class cPropertySubGroup final : public EntityObject {
 public:
  cPropertySubGroup();
};

class cPropertySubGroups final : public EntityCollection {
 public:
  cPropertySubGroups();

  // The subgroups of the group fkPropertyGroupID, when it belongs to the client
  // fkClientID, as "<xml>...</xml>" of elements dropdown (Value, OptionValue),
  // by name. The list is left empty; a failure raises the data layer's error.
  Text LoadByfkClientIDfkPropertyGroupID(std::int32_t fkClientID, std::int32_t fkPropertyGroupID);
};

// The SQL text of that drop-down: only the two numbers enter it.
Text SubGroupDropDownSql(std::int32_t fkClientID, std::int32_t fkPropertyGroupID);

}  // namespace zv::core
