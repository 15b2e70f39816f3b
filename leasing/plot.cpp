/*
 * Describes the plot record column by column and derives the loaders of the plot list from the
 * same array of keys. kPlotKeys drives both PlotColumns() and PlotLoaders(), so its order decides
 * the order of the key columns and of the loaders and, through its first two places, which keys
 * take no null flag. Both functions run once, while kPlot and kPlots are initialized, and the
 * constructors hand those constants to the bases.
 */
#include <iterator>

#include "leasing/columns.h"
#include "leasing/leasing.h"

namespace zv::leasing {
namespace {

using core::CollectionClass;
using core::Column;
using core::EntityClass;
using core::Loader;
namespace col = core::col;
namespace loader = core::loader;

// The ten keys a plot carries, in column order: each has its loader.
const char* const kPlotKeys[] = {"fkPropertyID",   "fkPlotPlanID",         "fkNoteID",
                                 "fkRoofVendorID", "fkRoofManufVendor1ID", "fkRoofManufVendor2ID",
                                 "fkRoofNoteID",   "fkUtilityNoteID",      "fkDeliveryAreaNoteID",
                                 "fkEnvNoteID"};

std::vector<Column> PlotColumns() {
  std::vector<Column> columns{col::Key("pkPlotID")};
  for (std::size_t i = 0; i < std::size(kPlotKeys); ++i) {
    // The property and the plot-plan page (the first two keys) are never null.
    Column c = col::Long(kPlotKeys[i]);
    // The choice goes by position: indexes 0 and 1 stay as they are, 2 to 9 become nullable. A key
    // inserted ahead of fkPlotPlanID would push that one into the nullable group.
    columns.push_back(i < 2 ? c : c.Nullable());
  }
  for (const char* text : {"crRoofResp", "crRoofWarranty1", "crRoofWarranty2", "crSprinklerResp",
                           "crDeliveryArea1", "crDeliveryArea2", "crDeliveryArea3"}) {
    columns.push_back(col::String(text).Nullable());
  }
  columns.push_back(col::Boolean("IsRoofWarranty").Nullable());
  columns.push_back(col::Boolean("IsSprinkler").Nullable());
  columns.push_back(col::Money("RoofWarranty").Nullable());
  for (const char* text :
       {"RoofConstruction", "RoofWarrantyNo1", "RoofWarrantyNo2", "ElectricMeterService",
        "ElectricMeterNo", "ElectricMeterLocation", "ElectricSubmeterNo", "GasMeterService",
        "GasMeterNo", "GasMeterLocation", "GasSubmeterNo", "WaterMeterService",
        "WaterMeterLocation", "WaterSubmeterNo", "RemoteMeterNo"}) {
    columns.push_back(col::String(text).Nullable());
  }
  columns.push_back(col::Money("DeliveryArea").Nullable());
  for (const char* text : {"EnvSurveyCompleted", "EnvSurveyAgency", "EnvAsbRemREq", "EnvAsbRemComp",
                           "SpaceNumbers", "SpaceName"}) {
    columns.push_back(col::String(text).Nullable());
  }
  columns.push_back(col::Money("SquareFootage").Nullable());
  // Kept apart from the columns above because the address group belongs between SquareFootage and
  // IsActive. Join puts the 44 columns so far first, then the address, these five and the three
  // dates.
  std::vector<Column> tail{col::Boolean("IsActive")};
  for (const char* date : {"DateRoofWarrantyExpired1", "DateRoofWarrantyExpired2", "DateEnvSurvey",
                           "DateEnvAsbRemComp"}) {
    tail.push_back(col::DateValue(date).Nullable());
  }
  return Join({columns, AddressColumns(), tail, BookkeepingDates()});
}

// The plain load and one loader for each of the ten keys make eleven.
std::vector<Loader> PlotLoaders() {
  std::vector<Loader> loaders{loader::Load()};
  for (const char* key : kPlotKeys) loaders.push_back(loader::ByKey(key));
  return loaders;
}

const EntityClass<cPlot> kPlot{{.class_name = "cPlot", .columns = PlotColumns()}};

const CollectionClass<cPlots> kPlots{
    {.class_name = "cPlots", .item_class = "cPlot", .loaders = PlotLoaders()}};

}  // namespace

cPlot::cPlot() : EntityObject(kPlot) {}
cPlots::cPlots() : EntityCollection(kPlots) {}

}  // namespace zv::leasing
