/*
 * Describes the placement record and its list as tables; the constructors hand these to the
 * generic classes, which do the loading, saving and deleting.
 */
#include "siteplans/site_plan_log_link.h"

namespace zv::siteplans {
namespace {

namespace col = core::col;
using core::loader::ByKey;

// Procedures and labels are written out because they say SitePlanItem, which cannot be derived
// from the class name cSitePlanLogLink.
const core::EntityClass<cSitePlanLogLink> kSitePlanLogLink{{
    .class_name = "cSitePlanLogLink",
    .columns = {col::Key("pkSitePlanItemID"), col::Long("fkSitePlanID"), col::Long("fkItemID"),
                col::Long("Coordinate"), col::TextDate("DateCreated").WithFormatDate()},
    .text_date_setup = "",
    .load_procedure = "Q5_SitePlanItemLoad",
    .save_procedure = "Q5_SitePlanItemSave",
    .delete_procedure = "Q5_SitePlanItemDelete",
    .load_label = "SitePlanItem.Load",
    .save_label = "SitePlanItem.DoSave",
    .delete_label = "SitePlanItem.Delete",
}};

// ByKey forms the loader name from the column: fkLogLinkID gives LoadByfkLogLinkID, the string the
// list's method passes to RunLoader.
const core::CollectionClass<cSitePlanLogLinks> kSitePlanLogLinks{{
    .class_name = "cSitePlanLogLinks",
    .item_class = "cSitePlanLogLink",
    .loaders = {core::loader::Load().Procedure("Zv_SitePlanLogLinksLoad"),
                ByKey("fkSitePlanID").Procedure("Zv_SitePlanLogLinksLoadByfkSitePlanID"),
                ByKey("fkLogLinkID").Procedure("Zv_SitePlanLogLinksLoadByfkLogLinkID")},
}};

}  // namespace

cSitePlanLogLink::cSitePlanLogLink() : EntityObject(kSitePlanLogLink) {}
cSitePlanLogLinks::cSitePlanLogLinks() : EntityCollection(kSitePlanLogLinks) {}

}  // namespace zv::siteplans
