// Site-plan log links: one item placed on one site plan at a coordinate,
// with the date it was placed. cSitePlanLogLink follows the entity contract
// over the site-plan item procedures ("Q5_SitePlanItemLoad", ...) and reports
// as "SitePlanItem.<Verb>"; cSitePlanLogLinks follows the collection contract
// over the "Zv_SitePlanLogLinks..." loaders: all placements, those of one
// site plan, and those of one log link.
//
// Objects are used by one thread at a time.
#pragma once

#include <cstdint>

#include "core/collection.h"
#include "core/entity.h"

namespace zv::siteplans {

class cSitePlanLogLink final : public core::EntityObject {
 public:
  cSitePlanLogLink();
};

class cSitePlanLogLinks final : public core::EntityCollection {
 public:
  cSitePlanLogLinks();

  // The placements on one site plan, and those of one log link; no handler.
  void LoadByfkSitePlanID(std::int32_t fkSitePlanID) {
    RunLoader("LoadByfkSitePlanID", {automation::Variant(fkSitePlanID)});
  }
  void LoadByfkLogLinkID(std::int32_t fkLogLinkID) {
    RunLoader("LoadByfkLogLinkID", {automation::Variant(fkLogLinkID)});
  }
};

}  // namespace zv::siteplans
