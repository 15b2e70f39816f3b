// The log pages: site items kept through the "Zv_" family of procedures.
// cLogPage is cSiteItem over "Zv_SiteItemLoad", "Zv_SiteItemSave" and
// "Zv_SiteItemDelete"; cLogPages is cSiteItems over the "Zv_SiteItems..."
// loaders and drop-down. Both report under the site-item labels
// ("SiteItem.Load", "SiteItems.Load"), their child getters load cLogMaints
// lists as a site item's do, and the list's entries are cSiteItem objects,
// which load and save themselves through the site-item procedures.
//
// Objects are used by one thread at a time.
#pragma once

#include "siteplans/site_item.h"

namespace zv::siteplans {

class cLogPage final : public SiteItemRecord {
 public:
  cLogPage();
};

class cLogPages final : public SiteItemList {
 public:
  cLogPages();
};

}  // namespace zv::siteplans
