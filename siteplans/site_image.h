// Site images: the record of one image file attached to a client, a property,
// a site plan or a site item, stored only through SaveImage; and the list of
// the images of one property, site plan or site item. The list is reached by
// position through Item(i); it is no default-member collection, and its
// NewEnum is an ordinary read-only property, not the standard enumerator.
//
// Objects are used by one thread at a time.
#pragma once

#include <cstdint>

#include "core/collection.h"
#include "siteplans/site_record.h"

namespace zv::siteplans {

class cSiteImage final : public SiteRecord {
 public:
  cSiteImage();

  // Its Delete takes the image pKey as given, 0 included, never the
  // object's own key; late-bound the key is required. Fields stay; failures
  // report as "SiteImage.Delete".
  // Stores a new image from the page's texts (the four keys as decimal texts)
  // and answers its key, which it also stores in pkSiteImageID; nothing else of
  // the object changes and nothing is reloaded. A key text that is no number
  // fails before the procedure runs; failures report as "SiteImage.DoSaveImage"
  // and keep pkSiteImageID.
  std::int32_t SaveImage(const Text& ClientID, const Text& Tavrin, const Text& SitePlanID,
                         const Text& SiteItemID, const Text& ImageName);
};

class cSiteImages final : public core::EntityCollection {
 public:
  cSiteImages();

  // The images of the property, site plan or site item, replacing the list. No
  // handler: a failure reaches the caller unlogged and leaves the list empty.
  void LoadByProperty(std::int32_t fkPropertyID);
  void LoadBySitePlan(std::int32_t fkSitePlanID);
  void LoadBySiteItem(std::int32_t fkSiteItemID);
};

}  // namespace zv::siteplans
