/*
 * Describes lighting inspections and their lines to the core as constant tables of columns,
 * loaders and extra dispatch members. Each constructor at the end hands its class's table to the
 * core base, which does the loading and saving from it. The hand-written behaviour is small: two
 * date members on the inspection, and a search that turns its arguments into criteria, builds SQL
 * from them and returns XML text instead of filling the list.
 */
#include "sitework/lighting.h"

#include "platform/automation/conversions.h"

namespace zv::sitework {
namespace {

using automation::Variant;
using core::ColumnType;
using core::OptionalText;
namespace col = core::col;
namespace loader = core::loader;

// The columns from fkNoteID through DateSent can be null; the key, the plot, the site plan and the
// two change dates are not marked so. TimeInspected is a separate string, so the date members
// below take no account of it.
const core::EntityClass<cLightingInspection> kLightingInspection{
    {
        .class_name = "cLightingInspection",
        .columns =
            {
                col::Key("pkLightingInspectionID"),
                // Held by the object only: plots reach inspections through
                // their own loader.
                col::Long("fkPlotID").NotRead().NotSent(),
                col::Long("fkSitePlanID"),
                col::Long("fkNoteID").Nullable(),
                col::Long("fkTenantID").Nullable(),
                col::Long("fkTenantPersonID").Nullable(),
                col::Long("fkInspectorPersonID").Nullable(),
                col::DateValue("DateInspected").Nullable(),
                col::String("TimeInspected").Nullable(),
                col::DateValue("DateNextInspect").Nullable(),
                col::DateValue("DateSent").Nullable(),
                col::DateValue("DateChanged"),
                col::DateValue("DateCreated"),
            },
    },
    {
        // Each between the get and the put of its date.
        core::PropertyGet<cLightingInspection>("FormatDateInspected",
                                               [](cLightingInspection& i, std::span<Variant>) {
                                                 return Variant(i.FormatDateInspected());
                                               })
            .After(core::MemberRef::Get("DateInspected")),
        core::PropertyGet<cLightingInspection>("FormatDateNextInspect",
                                               [](cLightingInspection& i, std::span<Variant>) {
                                                 // Callers get a date here, whereas
                                                 // FormatDateInspected hands them text.
                                                 return Variant(i.FormatDateNextInspect());
                                               })
            .After(core::MemberRef::Get("DateNextInspect")),
    }};

// The typed wrappers in the header find these loaders by name, so ByKey("fkPlotID") and
// RunLoader("LoadByfkPlotID") must change together.
const core::CollectionClass<cLightingInspections> kLightingInspections{
    {
        .class_name = "cLightingInspections",
        .item_class = "cLightingInspection",
        .loaders = {loader::Load(), loader::ByKey("fkPlotID"), loader::ByKey("fkNoteID"),
                    loader::ByKey("fkTenantID"), loader::ByKey("fkTenantPersonID")},
    },
    {core::Method<cLightingInspections>("LoadBySearchCriteria", [](cLightingInspections& c,
                                                                   std::span<Variant> args) {
       // Arguments are matched to criteria by position alone. All seven come from the same helper,
       // so swapping two would still compile and search on the wrong fields.
       LightingCriteria criteria{OptionalText(args, 0), OptionalText(args, 1),
                                 OptionalText(args, 2), OptionalText(args, 3),
                                 OptionalText(args, 4), OptionalText(args, 5),
                                 OptionalText(args, 6)};
       return Variant(c.LoadBySearchCriteria(criteria));
     }).Before("Item")}};

// The fixture counts are nullable, which keeps a count that was not given apart from a count of
// zero.
const core::EntityClass<cLightingInspectionItem> kLightingInspectionItem{{
    .class_name = "cLightingInspectionItem",
    .columns =
        {
            col::Key("pkLightingInspectionItemID"),
            col::Long("fkLightingInspectionID"),
            col::Long("fkSiteItemID"),
            // The name of the item that the site item places, joined.
            col::String("Item").ReadOnly().NotSent(),
            col::Long("ParkingLot").Nullable(),
            col::Long("Canopy").Nullable(),
            col::Long("UnderCanopy").Nullable(),
            col::Long("Neon").Nullable(),
            col::Long("Landscape").Nullable(),
            col::Long("Pylon").Nullable(),
            col::Long("EnterExit").Nullable(),
            col::Long("WallPack").Nullable(),
            col::DateValue("DateChanged"),
            col::DateValue("DateCreated"),
        },
}};

// The site plan is not a column of a line, so that loader spells out its own name and typed
// parameter. Its lower-case "by" is part of the name that the header's wrapper passes.
const core::CollectionClass<cLightingInspectionItems> kLightingInspectionItems{{
    .class_name = "cLightingInspectionItems",
    .item_class = "cLightingInspectionItem",
    .loaders = {loader::Load(),
                // Logged and raised as Load is, under Load's label.
                loader::By("LoadbySitePlanID", {{"@fkSitePlanID", ColumnType::Long}})
                    .Label("LightingInspectionItems.Load"),
                loader::ByKey("fkLightingInspectionID")},
}};

}  // namespace

// The table is a namespace-scope constant of this file, so don't create these objects during
// another file's static initialisation, when the table may not be built yet.
cLightingInspection::cLightingInspection() : EntityObject(kLightingInspection) {}

Text cLightingInspection::FormatDateInspected() const {
  return automation::FormatShortDate(Value("DateInspected").as<automation::Date>());
}

// Going through text drops the time of day: 43832.75, which is 2 January 2020 at 18:00, comes back
// as 43832. This holds only while ToDate reads day, month and year in the order FormatShortDate
// writes them.
automation::Date cLightingInspection::FormatDateNextInspect() const {
  Text day = automation::FormatShortDate(Value("DateNextInspect").as<automation::Date>());
  return automation::ToDate(Variant(day));
}

cLightingInspections::cLightingInspections() : EntityCollection(kLightingInspections) {}

// The SQL is built inside XmlSearch, through the callback, so an error raised by a bad criterion
// passes through XmlSearch too. The lambda holds the criteria by reference, so it must run before
// this call returns.
Text cLightingInspections::LoadBySearchCriteria(const LightingCriteria& c) {
  return XmlSearch(ado::adCmdText, [&] { return LightingSearchSql(c); });
}

cLightingInspectionItem::cLightingInspectionItem() : EntityObject(kLightingInspectionItem) {}
cLightingInspectionItems::cLightingInspectionItems() : EntityCollection(kLightingInspectionItems) {}

}  // namespace zv::sitework
