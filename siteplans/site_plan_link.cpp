/*
 * Describes the link record and its list as tables and leaves the work to the generic entity and
 * collection code. Each method passes the name of a table entry and one key: the delete runs the
 * command entry of kSitePlanLink, a load runs the loader entry of kSitePlanLinks. The names are
 * plain strings, so a renamed entry needs the same change in its method.
 */
#include "siteplans/site_plan_link.h"

#include "platform/automation/conversions.h"

namespace zv::siteplans {
namespace {

using core::CollectionClass;
using core::EntityClass;
namespace col = core::col;
namespace loader = core::loader;

const EntityClass<cSitePlanLink> kSitePlanLink{{
    .class_name = "cSitePlanLink",
    .columns = {col::Key("pkSitePlanLink"), col::Long("fkSitePlanID"), col::Long("fkSiteItemID"),
                col::String("Coords"), col::DateValue("DateCreated")},
    // Without a key the link means its own plan: passing the link's own
    // key would delete the links of whichever plan happens to have that
    // number.
    .commands = {{"DeleteBySitePlanID", "Q5_SitePlanLinkDeleteBySitePlanID",
                  "SitePlanLink.DeleteBySitePlanID", core::KeyArg::ZeroForOwn, "fkSitePlanID"}},
    .keeps_command = true,
}};

const CollectionClass<cSitePlanLinks> kSitePlanLinks{{
    .class_name = "cSitePlanLinks",
    .item_class = "cSitePlanLink",
    .loaders = {loader::Load(), loader::ByKey("fkSitePlanID"), loader::ByKey("fkParentID"),
                loader::ByKey("fkSiteItemID")},
    .keeps_command = true,
}};

}  // namespace

cSitePlanLink::cSitePlanLink() : SiteRecord(kSitePlanLink) {}

void cSitePlanLink::DeleteBySitePlanID(std::int32_t pKey) {
  // A pKey of 0 goes through unchanged; ZeroForOwn replaces it with this link's fkSitePlanID,
  // which therefore has to be set or loaded before a call without a key.
  RunKeyCommand("DeleteBySitePlanID", pKey);
}

cSitePlanLinks::cSitePlanLinks() : EntityCollection(kSitePlanLinks) {}

void cSitePlanLinks::LoadByfkSitePlanID(std::int32_t fkSitePlanID) {
  RunLoader("LoadByfkSitePlanID", {Variant(fkSitePlanID)});
}

void cSitePlanLinks::LoadByfkParentID(std::int32_t fkParentID) {
  RunLoader("LoadByfkParentID", {Variant(fkParentID)});
}

void cSitePlanLinks::LoadByfkSiteItemID(std::int32_t fkSiteItemID) {
  RunLoader("LoadByfkSiteItemID", {Variant(fkSiteItemID)});
}

}  // namespace zv::siteplans
