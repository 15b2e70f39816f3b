// The code table: the system's one list of coded values, grouped by code
// group. Every code property of the library (the cr<Name> texts and the
// fkcr<Name> references) holds the Code of one entry. cCommonXref follows the
// entity contract, with no NullFlag and no date; cCommonXrefs follows the
// collection contract and lists the entries of one code group.
//
// Objects are used by one thread at a time.
#pragma once

#include "core/collection.h"
#include "core/entity.h"

namespace zv::core {

class cCommonXref final : public EntityObject {
 public:
  cCommonXref();
};

class cCommonXrefs final : public EntityCollection {
 public:
  cCommonXrefs();

  // Loads the entries of CodeGroup, which goes to the procedure as the caller
  // gave it (a number stays a number): the procedure's declared type decides
  // the conversion. No handler: a failure raises the data layer's error,
  // unlogged, and leaves the list empty.
  void LoadByCodeGroup(const Variant& CodeGroup);
};

}  // namespace zv::core
