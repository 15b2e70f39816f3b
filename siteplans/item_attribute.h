// Item attributes: one coded attribute of one site item (a code of the
// code table) with its value, which may be null. cItemAttribute follows the
// entity contract, AttributeValue being its one column with a NullFlag;
// cItemAttributes follows the collection contract and lists all attributes
// or those of one site item.
//
// Objects are used by one thread at a time.
#pragma once

#include <cstdint>

#include "core/collection.h"
#include "core/entity.h"

namespace zv::siteplans {

class cItemAttribute final : public core::EntityObject {
 public:
  cItemAttribute();
};

class cItemAttributes final : public core::EntityCollection {
 public:
  cItemAttributes();

  // The attributes of one site item; no handler.
  void LoadByfkSiteItemID(std::int32_t fkSiteItemID) {
    RunLoader("LoadByfkSiteItemID", {automation::Variant(fkSiteItemID)});
  }
};

}  // namespace zv::siteplans
