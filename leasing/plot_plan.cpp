/*
 * Lays out the twelve columns of a plot-plan page, nine of its own and the three bookkeeping
 * dates, and gives the list of pages one loader without a key and one by property. The
 * constructors only pass these two constants on to the generic bases.
 */
#include "leasing/columns.h"
#include "leasing/leasing.h"

namespace zv::leasing {
namespace {

using core::CollectionClass;
using core::EntityClass;
namespace col = core::col;
namespace loader = core::loader;

const EntityClass<cPlotPlan> kPlotPlan{{
    .class_name = "cPlotPlan",
    .columns =
        Join({{col::Key("pkPlotPlanID"), col::Long("fkPropertyID"), col::String("ImageName"),
               col::Long("PageNumber").Nullable(), col::String("ImageMap").Nullable(),
               col::String("ClientSiteNumber").Nullable(), col::String("Highlight").Nullable(),
               col::String("HighlightPrint").Nullable(), col::Boolean("IsActive")},
              BookkeepingDates()}),
}};

const CollectionClass<cPlotPlans> kPlotPlans{{
    .class_name = "cPlotPlans",
    .item_class = "cPlotPlan",
    .loaders = {loader::Load(), loader::ByKey("fkPropertyID")},
}};

}  // namespace

cPlotPlan::cPlotPlan() : EntityObject(kPlotPlan) {}
cPlotPlans::cPlotPlans() : EntityCollection(kPlotPlans) {}

}  // namespace zv::leasing
