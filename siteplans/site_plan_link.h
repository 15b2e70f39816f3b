// Site-plan links, the clickable rectangles of a site plan's image: the record
// of one link (the plan that carries it, the site item a click leads to, the
// rectangle as the coords of an HTML RECT area) and the list of the links of a
// plan, of a parent plan's large image or of a site item. Both keep the command
// of their last operation until the next one or deactivation.
//
// Objects are used by one thread at a time.
#pragma once

#include <cstdint>

#include "core/collection.h"
#include "siteplans/site_record.h"

namespace zv::siteplans {

class cSitePlanLink final : public SiteRecord {
 public:
  cSitePlanLink();

  // Deletes every link of a site plan: the plan pKey, or this link's own plan
  // (fkSitePlanID) for 0. Fields stay; failures report as
  // "SitePlanLink.DeleteBySitePlanID".
  void DeleteBySitePlanID(std::int32_t pKey = 0);
};

class cSitePlanLinks final : public core::EntityCollection {
 public:
  cSitePlanLinks();

  // The links of the plan, of the plans whose parent is the plan (its large
  // image), or of the site item, in row order, replacing the list. No handler:
  // a failure reaches the caller unlogged and leaves the list empty.
  void LoadByfkSitePlanID(std::int32_t fkSitePlanID);
  void LoadByfkParentID(std::int32_t fkParentID);
  void LoadByfkSiteItemID(std::int32_t fkSiteItemID);
};

}  // namespace zv::siteplans
