// The notes: free text of one kind (crType, a code of the code table) kept for
// a client and a site user, with the dates of its creation and last change
// held as text. cNote follows the entity contract with text dates; it holds
// ChangedByName for its caller alone, and its Setup leaves fkClientID and
// ChangedByName as they are. cNotes follows the collection contract and lists
// the notes of one site user.
//
// Objects are used by one thread at a time.
#pragma once

#include "core/collection.h"
#include "core/entity.h"

namespace zv::core {

class cNote final : public EntityObject {
 public:
  cNote();
};

class cNotes final : public EntityCollection {
 public:
  cNotes();
};

}  // namespace zv::core
