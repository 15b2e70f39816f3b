/*
 * Ties a pairing record and its list to the database through two constant tables, which the
 * constructors pass to the shared base classes. The list's loads only name a loader of the second
 * table and hand over the key. SaveMapping works differently: it builds, runs and closes a command
 * of its own.
 */
#include "siteplans/site_plan_type_item.h"

#include "platform/automation/conversions.h"

namespace zv::siteplans {
namespace {

using core::CollectionClass;
using core::ColumnType;
using core::EntityClass;
namespace col = core::col;
namespace loader = core::loader;

// The procedure's parameter names stand in the order in which SaveMapping appends them, so change
// both together.
const EntityClass<cSitePlanTypeItem> kSitePlanTypeItem{
    {
        .class_name = "cSitePlanTypeItem",
        .columns = {col::Key("pkSitePlanTypeItemID")
                        .Field("SitePlanTypeItemID")
                        .Parameter("@SitePlanTypeItemID"),
                    col::String("fkcrSitePlanType").Nullable(), col::Long("fkItemID").Nullable(),
                    col::DateValue("DateCreated").Nullable()},
        .own_procedures =
            {{"Q5_SitePlanTypeItemSaveMapping", {"@Mapping", "@SitePlanType"}, {}, false}},
    },
    {
        core::Method<cSitePlanTypeItem>("SaveMapping",
                                        [](cSitePlanTypeItem& t, std::span<Variant> args) {
                                          // Both texts are made before SaveMapping starts, so an
                                          // argument that will not convert fails with no command
                                          // prepared.
                                          t.SaveMapping(
                                              automation::ToText(core::RequiredArg(args, 0)),
                                              automation::ToText(core::RequiredArg(args, 1)));
                                          return Variant();
                                        })
            .WithHandler()
            .After("Save"),
    }};

// ByKey names its loader after the column, and RunLoader below asks for it as LoadByfkItemID. The
// type code is text, so its loader spells out the parameter and its type.
const CollectionClass<cSitePlanTypeItems> kSitePlanTypeItems{{
    .class_name = "cSitePlanTypeItems",
    .item_class = "cSitePlanTypeItem",
    .loaders = {loader::Load(), loader::By("LoadByfkcrSitePlanType", {{"@pKey", ColumnType::Text}}),
                loader::ByKey("fkItemID")},
}};

}  // namespace

cSitePlanTypeItem::cSitePlanTypeItem() : SiteRecord(kSitePlanTypeItem) {}

void cSitePlanTypeItem::SaveMapping(const Text& Mapping, const Text& SitePlanType) {
  try {
    PrepareCommand("Q5_SitePlanTypeItemSaveMapping");
    command_->Parameters().Append(core::TextParameter(*command_, "@Mapping", Mapping));
    command_->Parameters().Append(core::TextParameter(*command_, "@SitePlanType", SitePlanType));
    // No rows are read back: the call either succeeds or throws.
    command_->Execute(ado::adOptionUnspecified);
    EndCommand();
  } catch (...) {
    Fail("SitePlanTypeItem.SaveMapping");
  }
}

cSitePlanTypeItems::cSitePlanTypeItems() : EntityCollection(kSitePlanTypeItems) {}

void cSitePlanTypeItems::LoadByfkcrSitePlanType(const Text& fkcrSitePlanType) {
  RunLoader("LoadByfkcrSitePlanType", {Variant(fkcrSitePlanType)});
}

void cSitePlanTypeItems::LoadByfkItemID(std::int32_t fkItemID) {
  RunLoader("LoadByfkItemID", {Variant(fkItemID)});
}

}  // namespace zv::siteplans
