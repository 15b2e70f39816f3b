/*
 * Builds, from one list of fifteen topics, the column and loader tables that the shared entity and
 * collection bases need for lease records and lists. Topics() feeds both LeaseColumns() and
 * LeaseLoaders(), so a topic added there gains its note column, its responsibility column and its
 * loader together. The two tables are constants filled once during static initialization, and each
 * constructor passes its own to the base.
 */
#include <string>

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

// The fifteen lease topics in their fixed order; the two further topics carry
// their number at the very end of each name.
struct Topic {
  std::string note;  // fk<Topic>NoteID
  std::string resp;  // cr<Topic>Resp
};

std::vector<Topic> Topics() {
  std::vector<Topic> topics;
  for (const char* t : {"CAM", "HVAC", "InteriorPainting", "InteriorPlumbing", "Roof", "Signage",
                        "Storefront", "Structure", "Trash", "Electric", "Gas", "Sewer", "Water"}) {
    topics.push_back({std::string("fk") + t + "NoteID", std::string("cr") + t + "Resp"});
  }
  // The pattern above would put the number in the middle, as in fkOther1NoteID; here "1" gives
  // fkOtherNoteID1 and crOtherResp1.
  for (const char* n : {"1", "2"}) {
    topics.push_back({std::string("fkOtherNoteID") + n, std::string("crOtherResp") + n});
  }
  return topics;
}

// The note columns come before OptionInfo and the responsibility columns after LeaseAssignment,
// hence two passes over the topics. The sum is 4 + 15 + 2 + 15 + 1 + 5 + 3 = 45 columns.
std::vector<Column> LeaseColumns() {
  std::vector<Column> columns{col::Key("pkLeaseID"), col::Long("fkTenantID"), col::Long("fkPlotID"),
                              col::Long("fkTenantPersonID").Nullable()};
  for (const Topic& t : Topics()) columns.push_back(col::Long(t.note).Nullable());
  columns.push_back(col::String("OptionInfo").Nullable());
  columns.push_back(col::String("LeaseAssignment").Nullable());
  for (const Topic& t : Topics()) columns.push_back(col::String(t.resp).Nullable());
  columns.push_back(col::Boolean("IsActive"));
  for (const char* date :
       {"DateOption", "DateTender", "DateAssigned", "DateExpired", "DateVacated"}) {
    columns.push_back(col::DateValue(date).Nullable());
  }
  return Join({columns, BookkeepingDates()});
}

std::vector<Loader> LeaseLoaders() {
  std::vector<Loader> loaders{loader::Load(), loader::ByKey("fkTenantID"),
                              loader::ByKey("fkPlotID"), loader::ByKey("fkTenantPersonID")};
  for (const Topic& t : Topics()) loaders.push_back(loader::ByKey(t.note));
  return loaders;
}

const EntityClass<cLease> kLease{{.class_name = "cLease", .columns = LeaseColumns()}};

const CollectionClass<cLeases> kLeases{
    {.class_name = "cLeases", .item_class = "cLease", .loaders = LeaseLoaders()}};

}  // namespace

cLease::cLease() : EntityObject(kLease) {}
cLeases::cLeases() : EntityCollection(kLeases) {}

}  // namespace zv::leasing
