// Site-plan type items, the mapping from a site-plan type (the text of its
// code) to the items that belong to it: the record of one pairing, which also
// hands a whole mapping text for one type to the database (SaveMapping), and
// the list of the pairings of one type or of one item.
//
// Objects are used by one thread at a time.
#pragma once

#include <cstdint>

#include "core/collection.h"
#include "siteplans/site_record.h"

namespace zv::siteplans {

class cSitePlanTypeItem final : public SiteRecord {
 public:
  cSitePlanTypeItem();

  // Hands Mapping and SitePlanType, unchanged and in this order, to the
  // mapping procedure, which owns the form of the text. The object's
  // properties play no part and stay as they were; failures report as
  // "SitePlanTypeItem.SaveMapping".
  void SaveMapping(const Text& Mapping, const Text& SitePlanType);
};

class cSitePlanTypeItems final : public core::EntityCollection {
 public:
  cSitePlanTypeItems();

  // The pairings of the type code (passed unchanged) or of the item, replacing
  // the list. No handler: a failure reaches the caller unlogged and leaves the
  // list empty.
  void LoadByfkcrSitePlanType(const Text& fkcrSitePlanType);
  void LoadByfkItemID(std::int32_t fkItemID);
};

}  // namespace zv::siteplans
