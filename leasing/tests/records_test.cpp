// The four leasing records, each created by ProgID as a page creates it: the
// columns in their order with their types and null flags, Setup, every null
// flag, ReadRow of null and missing fields, and what a new record's Save
// sends; then a lease through Save, Load and its eighteen lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "leasing/leasing.h"
#include "leasing/tests/leasing_testing.h"
#include "platform/automation/conversions.h"

namespace zv::leasing {
namespace {

using automation::Currency;
using automation::Date;
using automation::Variant;
using core::ColumnType;
using core::EntityObject;

// A column as the record's interface has it: "City S?" is a nullable String;
// L Long, S String, B Boolean, C Currency, D Date.
struct ColumnShape {
  std::string name;
  ColumnType type;
  // True where the spec has a question mark; such a column also has a null flag.
  bool nullable;
};

// Reads the spec as pairs of name and kind. Extraction skips any run of blanks, so the pieces of a
// spec can be joined with one or several between them. The first pair becomes shapes[0], which the
// tests take to be the key column. A kind letter other than L, S, B or C counts as a date.
std::vector<ColumnShape> Shapes(const std::string& spec) {
  std::vector<ColumnShape> shapes;
  std::istringstream in(spec);
  std::string name, kind;
  while (in >> name >> kind) {
    ColumnType type = kind[0] == 'L'   ? ColumnType::Long
                      : kind[0] == 'S' ? ColumnType::Text
                      : kind[0] == 'B' ? ColumnType::Boolean
                      : kind[0] == 'C' ? ColumnType::Currency
                                       : ColumnType::Date;
    shapes.push_back({name, type, kind.size() > 1 && kind[1] == '?'});
  }
  return shapes;
}

// Twelve nullable texts. The blanks at both ends are needed because the string is spliced between
// other pieces; without the last one "S?" would run into the next column's name.
const char* const kAddress =
    " Address1 S? Address2 S? City S? State S? PostalCode S? Country S?"
    " BillingAddress1 S? BillingAddress2 S? BillingCity S? BillingState S?"
    " BillingPostalCode S? BillingCountry S? ";
const char* const kBookkeeping = " DateActiveChanged D DateChanged D DateCreated D";

// Builds the 45 columns of a lease: 4 keys, 15 notes, 2 texts, 15 codes, IsActive, 5 nullable
// dates and the 3 bookkeeping dates.
std::string LeaseShape() {
  const char* topics[] = {"CAM",
                          "HVAC",
                          "InteriorPainting",
                          "InteriorPlumbing",
                          "Roof",
                          "Signage",
                          "Storefront",
                          "Structure",
                          "Trash",
                          "Electric",
                          "Gas",
                          "Sewer",
                          "Water"};
  std::string notes, codes;
  // One pass fills two strings, because in the column order all the notes come before all the
  // codes, both in the order of the topics.
  for (const char* t : topics) {
    notes += std::string(" fk") + t + "NoteID L?";
    codes += std::string(" cr") + t + "Resp S?";
  }
  // The numbered pair stands apart from the loop since its digit comes at the end of the name.
  notes += " fkOtherNoteID1 L? fkOtherNoteID2 L?";
  codes += " crOtherResp1 S? crOtherResp2 S?";
  return "pkLeaseID L fkTenantID L fkPlotID L fkTenantPersonID L?" + notes +
         " OptionInfo S? LeaseAssignment S?" + codes +
         " IsActive B DateOption D? DateTender D? DateAssigned D? DateExpired D? DateVacated D?" +
         kBookkeeping;
}

struct RecordCase {
  std::string progid;
  std::string shape;
  std::size_t nullable;  // how many columns have a null flag
  // In each case this is twice the columns plus twice the null flags plus nine further entries: a
  // plot plan has 12 columns and 5 flags, so 2 * 17 + 9 = 43. A new column changes this number
  // along with the shape.
  std::size_t members;   // entries of the dispatch interface (a get and a put count apart)
  // The parameters that the Save of a record that no setter touched assigns.
  std::vector<std::string> new_save;
};

// In new_save the key's parameter must stay first, as the Save test reads it by that position; the
// order of the others does not matter. The names are those of the columns without a null flag.
std::vector<RecordCase> RecordCases() {
  return {
      {"Ziveviza.cPlotPlan",
       std::string("pkPlotPlanID L fkPropertyID L ImageName S PageNumber L? ImageMap S?"
                   " ClientSiteNumber S? Highlight S? HighlightPrint S? IsActive B") +
           kBookkeeping,
       5,
       43,
       {"@pkPlotPlanID", "@fkPropertyID", "@ImageName", "@IsActive", "@DateActiveChanged",
        "@DateChanged", "@DateCreated"}},
      {"Ziveviza.cPlot",
       std::string(
           "pkPlotID L fkPropertyID L fkPlotPlanID L fkNoteID L? fkRoofVendorID L?"
           " fkRoofManufVendor1ID L? fkRoofManufVendor2ID L? fkRoofNoteID L? fkUtilityNoteID L?"
           " fkDeliveryAreaNoteID L? fkEnvNoteID L? crRoofResp S? crRoofWarranty1 S?"
           " crRoofWarranty2 S? crSprinklerResp S? crDeliveryArea1 S? crDeliveryArea2 S?"
           " crDeliveryArea3 S? IsRoofWarranty B? IsSprinkler B? RoofWarranty C?"
           " RoofConstruction S? RoofWarrantyNo1 S? RoofWarrantyNo2 S? ElectricMeterService S?"
           " ElectricMeterNo S? ElectricMeterLocation S? ElectricSubmeterNo S?"
           " GasMeterService S? GasMeterNo S? GasMeterLocation S? GasSubmeterNo S?"
           " WaterMeterService S? WaterMeterLocation S? WaterSubmeterNo S? RemoteMeterNo S?"
           " DeliveryArea C? EnvSurveyCompleted S? EnvSurveyAgency S? EnvAsbRemREq S?"
           " EnvAsbRemComp S? SpaceNumbers S? SpaceName S? SquareFootage C?") +
           kAddress +
           "IsActive B DateRoofWarrantyExpired1 D? DateRoofWarrantyExpired2 D?"
           " DateEnvSurvey D? DateEnvAsbRemComp D?" +
           kBookkeeping,
       57,
       251,
       {"@pkPlotID", "@fkPropertyID", "@fkPlotPlanID", "@IsActive", "@DateActiveChanged",
        "@DateChanged", "@DateCreated"}},
      {"Ziveviza.cTenant",
       std::string("pkTenantID L fkClientID L fkNoteID L? Tenant S") + kAddress +
           "Phone S? PhoneExt S? Fax S? Email S? IsActive B" + kBookkeeping,
       17,
       91,
       {"@pkTenantID", "@fkClientID", "@Tenant", "@IsActive", "@DateActiveChanged", "@DateChanged",
        "@DateCreated"}},
      {"Ziveviza.cLease",
       LeaseShape(),
       38,
       175,
       {"@pkLeaseID", "@fkTenantID", "@fkPlotID", "@IsActive", "@DateActiveChanged", "@DateChanged",
        "@DateCreated"}},
  };
}

// A value of each type that no default equals.
Variant Sample(ColumnType type) {
  switch (type) {
    case ColumnType::Long:
      return Variant(7);
    case ColumnType::Boolean:
      return Variant(true);
    case ColumnType::Currency:
      return Variant(Currency{15000});
    case ColumnType::Date:
      return Variant(automation::MakeDate(2021, 2, 3));
    default:
      return Variant("x");
  }
}

// What Setup leaves in a column of the given type. The date is serial 0, not the serial 2 that
// setting a null flag gives.
Variant SetupValue(ColumnType type) {
  switch (type) {
    case ColumnType::Long:
      return Variant(0);
    case ColumnType::Boolean:
      return Variant(false);
    case ColumnType::Currency:
      return Variant(Currency{0});
    case ColumnType::Date:
      return Variant(Date{0.0});
    default:
      return Variant("");
  }
}

class RecordsTest : public testing::LeasingTest {
 protected:
  // The reference is good only while the caller holds the object pointer. An object of another
  // kind makes the cast throw.
  static EntityObject& Entity(const automation::ObjectPtr& obj) {
    return dynamic_cast<EntityObject&>(*obj);
  }
  // Every column but the key given its sample value.
  static void PutSamples(EntityObject& e, const std::vector<ColumnShape>& shapes) {
    // Starts at 1 to leave the key alone. Put also clears a column's null flag, so afterwards
    // every column has a value and no flag is set.
    for (std::size_t i = 1; i < shapes.size(); ++i) e.Put(shapes[i].name, Sample(shapes[i].type));
  }
  // The table a record lives in: "Ziveviza.cPlotPlan" -> "PlotPlan".
  static std::string Table(const RecordCase& c) { return c.progid.substr(10); }
};

TEST_F(RecordsTest, TheColumnsStandInTheirOrderWithTheirTypesAndFlags) {
  for (const RecordCase& c : RecordCases()) {
    SCOPED_TRACE(c.progid);
    auto obj = com::CreateObject(c.progid);
    const auto& columns = Entity(obj).table().columns();
    std::vector<ColumnShape> shapes = Shapes(c.shape);
    // Stops the test here on a mismatch, since the loop below indexes both vectors with the same
    // i.
    ASSERT_EQ(columns.size(), shapes.size());
    std::size_t nullable = 0;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
      // The position is printed rather than the name, which is the very thing in doubt here.
      EXPECT_EQ(columns[i].property, shapes[i].name) << i;
      EXPECT_EQ(columns[i].type, shapes[i].type) << shapes[i].name;
      EXPECT_EQ(columns[i].nullable, shapes[i].nullable) << shapes[i].name;
      EXPECT_EQ(columns[i].key, i == 0) << shapes[i].name;
      nullable += shapes[i].nullable;
    }
    // The number is kept apart from the shape string, so a question mark lost or added in the spec
    // shows up even if the record has the same mistake.
    EXPECT_EQ(nullable, c.nullable);
    EXPECT_EQ(obj->GetClassInfo().members().size(), c.members);
    EXPECT_EQ(obj->GetClassInfo().interface_name(), "_" + c.progid.substr(9));
  }
}

TEST_F(RecordsTest, SetupGivesEveryColumnItsDefaultAndSetsEveryFlag) {
  for (const RecordCase& c : RecordCases()) {
    SCOPED_TRACE(c.progid);
    std::vector<ColumnShape> shapes = Shapes(c.shape);
    auto obj = com::CreateObject(c.progid);
    EntityObject& e = Entity(obj);
    // Values other than the defaults, with the flags cleared, go in first; otherwise a Setup that
    // did nothing could pass on a fresh object.
    PutSamples(e, shapes);
    e.Setup();
    for (const ColumnShape& s : shapes) {
      EXPECT_EQ(e.Value(s.name), SetupValue(s.type)) << s.name;
      if (s.nullable) {
        EXPECT_TRUE(e.NullFlag(s.name)) << s.name;
      }
    }
    EXPECT_TRUE(e.setup_done());
  }
}

TEST_F(RecordsTest, EveryNullFlagEmptiesATextDatesADateAndKeepsOtherValues) {
  for (const RecordCase& c : RecordCases()) {
    SCOPED_TRACE(c.progid);
    auto obj = com::CreateObject(c.progid);
    EntityObject& e = Entity(obj);
    for (const ColumnShape& s : Shapes(c.shape)) {
      if (!s.nullable) continue;
      SCOPED_TRACE(s.name);
      const Variant sample = Sample(s.type);
      e.Put(s.name, sample);
      EXPECT_FALSE(e.NullFlag(s.name));
      e.PutNullFlag(s.name, true);
      // What the value becomes once the flag is set: a text is emptied, a date goes to serial 2,
      // and a long, boolean or currency keeps its sample.
      const Variant emptied = s.type == ColumnType::Text   ? Variant("")
                              : s.type == ColumnType::Date ? Variant(Date{2.0})
                                                           : sample;
      EXPECT_EQ(e.Value(s.name), emptied);
      EXPECT_TRUE(e.NullFlag(s.name));
      // The same flag again changes nothing; false only clears the flag.
      e.Put(s.name, sample);
      // The Put before this has cleared the flag, so setting it again, this time through the
      // late-bound "_Null" property, resets the value once more.
      com::PutProperty(*obj, s.name + "_Null", true);
      EXPECT_EQ(e.Value(s.name), emptied);
      e.Put(s.name, sample);
      e.PutNullFlag(s.name, false);
      EXPECT_EQ(e.Value(s.name), sample);
      // Setting the value it already holds still clears a set flag.
      e.PutNullFlag(s.name, true);
      // For a text this puts "" over "", so the flag must be cleared by the call itself and not by
      // a change of value.
      e.Put(s.name, e.Value(s.name));
      EXPECT_FALSE(e.NullFlag(s.name));
    }
  }
}

TEST_F(RecordsTest, ReadRowOfNullFieldsSetsTheFlagsAndKeepsTheValues) {
  for (const RecordCase& c : RecordCases()) {
    SCOPED_TRACE(c.progid);
    std::vector<ColumnShape> shapes = Shapes(c.shape);
    auto obj = com::CreateObject(c.progid);
    EntityObject& e = Entity(obj);
    // The samples clear every flag and differ from the defaults, so a flag found set below was set
    // by the load, and a sample found there was really kept.
    PutSamples(e, shapes);
    // Record 3 holds NULL in every nullable column and in the bookkeeping dates.
    e.Load(3);
    EXPECT_EQ(e.Key(), 3);
    for (const ColumnShape& s : shapes) {
      if (s.nullable) {
        EXPECT_TRUE(e.NullFlag(s.name)) << s.name;
        // Unlike PutNullFlag, reading a null leaves even texts and dates as they were: a text
        // still holds "x" beside its set flag.
        EXPECT_EQ(e.Value(s.name), Sample(s.type)) << s.name;
      }
    }
    // A null where the record has no flag fails its conversion and leaves the value.
    EXPECT_EQ(e.Value("DateCreated"), Sample(ColumnType::Date));
    // The sample was true, so false shows that the row's value was read although the null dates
    // could not be converted.
    EXPECT_EQ(e.Value("IsActive"), Variant(false));
    // The failed conversions of the bookkeeping dates are passed over without a log entry.
    EXPECT_EQ(Sink().entries().size(), 0u);
  }
}

TEST_F(RecordsTest, ReadRowOfMissingFieldsLeavesColumnsAndFlags) {
  for (const RecordCase& c : RecordCases()) {
    SCOPED_TRACE(c.progid);
    std::vector<ColumnShape> shapes = Shapes(c.shape);
    auto obj = com::CreateObject(c.progid);
    EntityObject& e = Entity(obj);
    PutSamples(e, shapes);
    auto rs = std::make_shared<ado::Recordset>();
    // Selects the key column alone, for example "SELECT pkPlotID FROM Plot WHERE pkPlotID = 1", so
    // every other column is missing from the recordset.
    rs->Open("SELECT " + shapes[0].name + " FROM " + Table(c) + " WHERE " + shapes[0].name + " = 1",
             ConnectionString());
    e.ReadRow(rs);
    // Shows that the row was read at all; without it the checks below would also pass if ReadRow
    // did nothing.
    EXPECT_EQ(e.Key(), 1);
    for (std::size_t i = 1; i < shapes.size(); ++i) {
      EXPECT_EQ(e.Value(shapes[i].name), Sample(shapes[i].type)) << shapes[i].name;
      if (shapes[i].nullable) {
        // A missing field is not treated as a null one: the flag that PutSamples cleared stays
        // clear.
        EXPECT_FALSE(e.NullFlag(shapes[i].name)) << shapes[i].name;
      }
    }
  }
}

TEST_F(RecordsTest, ANewRecordsSaveSendsOnlyTheColumnsWithoutFlag) {
  for (const RecordCase& c : RecordCases()) {
    SCOPED_TRACE(c.progid);
    auto obj = com::CreateObject(c.progid);
    EntityObject& e = Entity(obj);
    // The command is built by hand to look at the parameters before anything is sent. Its
    // connection, type and procedure name are set before AddParameters, which fills in values by
    // parameter name.
    ado::Command cmd;
    cmd.ActiveConnection(ConnectionString());
    cmd.CommandType(ado::adCmdStoredProc);
    cmd.CommandText("Q5_" + Table(c) + "Save");
    e.AddParameters(cmd);
    std::vector<std::string> assigned;
    for (const auto& p : cmd.Parameters().items()) {
      // The command also lists parameters that were given no value; those belong to the columns
      // whose null flag is set and are left out of the comparison.
      if (p->IsAssigned()) assigned.push_back(p->Name());
    }
    std::vector<std::string> expected = c.new_save;
    // Both sides are sorted, so only the set of assigned parameters counts and not the order of
    // assignment.
    std::sort(assigned.begin(), assigned.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(assigned, expected);
    // The first name in new_save is the key's; a record not yet stored sends 0 for it.
    EXPECT_EQ(cmd.Parameters()[c.new_save[0]].Value(), Variant(0));
    EXPECT_EQ(cmd.Parameters()["@IsActive"].Value(), Variant(false));
    EXPECT_EQ(cmd.Parameters()["@DateCreated"].Value(), Variant(Date{0.0}));

    // Saved as it stands: a fourth record, reread with the stored time.
    EXPECT_EQ(e.Save(), 4);
    EXPECT_EQ(e.Key(), 4);
    // Date serials count days from 30 December 1899, so 40000 falls in 2009. The record sent
    // serial 0, so a later date can only have come back from the database.
    EXPECT_GT(e.Value("DateCreated").as<Date>().serial, 40000.0);
  }
}

TEST_F(RecordsTest, SaveWithoutReloadStoresOnlyTheKeyAndDeleteTakesTheOwnKey) {
  for (const RecordCase& c : RecordCases()) {
    SCOPED_TRACE(c.progid);
    auto obj = com::CreateObject(c.progid);
    EntityObject& e = Entity(obj);
    e.Load(2);
    // With false the record is stored without being read again, yet the call still returns the
    // key.
    EXPECT_EQ(com::CallMethod(e, "Save", {Variant(false)}), Variant(2));
    // Still the date that Load brought in, as Save did not refresh the columns.
    EXPECT_EQ(e.Value("DateCreated"), Variant(automation::MakeDate(2020, 1, 3)));
    com::CallMethod(e, "Delete");
    const std::string table = Table(c);
    // Delete was given no key, so it must have used the record's own: of the seeded 1, 2 and 3
    // only 2 is gone.
    EXPECT_EQ(db().QueryValue(testing::KeysLeftQuery(table)), "1,3");
    // Deleting the row leaves the object's key as it was.
    EXPECT_EQ(e.Key(), 2);
  }
}

TEST_F(RecordsTest, FailuresReportWithTheRecordsLabels) {
  for (const RecordCase& c : RecordCases()) {
    SCOPED_TRACE(c.progid);
    auto obj = com::CreateObject(c.progid);
    EntityObject& e = Entity(obj);
    // Points the record at a path that should not exist under the test's folder, so each of the
    // three calls below fails on connecting.
    e.ConnString("Provider=SQLOLEDB;Data Source=" + (Dir() / "missing").string() +
                 ";Initial Catalog=zodezerided;uid=gzjghdftlh;pwd=x");
    const std::string entity = c.progid.substr(10);
    EXPECT_EQ(core::testing::Caught([&] { e.Load(1); }).source(), entity + ".Load");
    // A failed Save carries the label DoSave, for example "Plot.DoSave", while Load and Delete
    // carry their own names.
    EXPECT_EQ(core::testing::Caught([&] { e.Save(); }).source(), entity + ".DoSave");
    EXPECT_EQ(core::testing::Caught([&] { e.Delete(); }).source(), entity + ".Delete");
  }
  // Four records with three failures each make twelve entries, so every failure is logged exactly
  // once.
  EXPECT_EQ(Sink().entries().size(), 12u);
}

// ---------------------------------------------------------------------------
// A lease through Save, Load and its lists

const char* const kLeaseLoaders[] = {"fkTenantID",
                                     "fkPlotID",
                                     "fkTenantPersonID",
                                     "fkCAMNoteID",
                                     "fkHVACNoteID",
                                     "fkInteriorPaintingNoteID",
                                     "fkInteriorPlumbingNoteID",
                                     "fkRoofNoteID",
                                     "fkSignageNoteID",
                                     "fkStorefrontNoteID",
                                     "fkStructureNoteID",
                                     "fkTrashNoteID",
                                     "fkElectricNoteID",
                                     "fkGasNoteID",
                                     "fkSewerNoteID",
                                     "fkWaterNoteID",
                                     "fkOtherNoteID1",
                                     "fkOtherNoteID2"};

TEST_F(RecordsTest, ALeaseRoundTripsThroughSaveLoadAndEveryList) {
  auto lease = com::CreateObject("Ziveviza.cLease");
  // Each reference its own value, 700 and up, which no seeded lease holds.
  for (std::int32_t i = 0; i < 18; ++i) {
    // The values run from 700 for fkTenantID to 717 for fkOtherNoteID2. As each is unique, a
    // column stored or read in another's place shows up below.
    com::PutProperty(*lease, kLeaseLoaders[i], Variant(700 + i));
  }
  com::PutProperty(*lease, "OptionInfo", "Renew twice");
  com::PutProperty(*lease, "crOtherResp2", "Shared");
  com::PutProperty(*lease, "DateExpired", Variant(automation::MakeDate(2030, 6, 30)));
  // Set through the late-bound flag on a date that was never given a value, so the null must
  // survive both the save and the load.
  com::PutProperty(*lease, "DateVacated_Null", true);
  com::PutProperty(*lease, "IsActive", true);
  Variant key = com::CallMethod(*lease, "Save");
  // Three leases are seeded, so the new one gets key 4. The test ends here otherwise, as
  // everything below looks for that key.
  ASSERT_EQ(key, Variant(4));

  // A second object, so that the values checked come from the database and not from the memory of
  // the one that saved them.
  auto loaded = com::CreateObject("Ziveviza.cLease");
  com::CallMethod(*loaded, "Load", {key});
  EntityObject& l = Entity(loaded);
  for (std::int32_t i = 0; i < 18; ++i) {
    EXPECT_EQ(l.Value(kLeaseLoaders[i]), Variant(700 + i)) << kLeaseLoaders[i];
  }
  EXPECT_EQ(l.Value("OptionInfo"), Variant("Renew twice"));
  EXPECT_FALSE(l.NullFlag("OptionInfo"));
  EXPECT_EQ(l.Value("crOtherResp2"), Variant("Shared"));
  // The first of the pair was never set; a null here beside "Shared" in the second shows that the
  // two are not swapped.
  EXPECT_TRUE(l.NullFlag("crOtherResp1"));
  EXPECT_TRUE(l.NullFlag("LeaseAssignment"));
  EXPECT_EQ(l.Value("DateExpired"), Variant(automation::MakeDate(2030, 6, 30)));
  EXPECT_TRUE(l.NullFlag("DateVacated"));
  EXPECT_EQ(l.Value("IsActive"), Variant(true));

  for (std::int32_t i = 0; i < 18; ++i) {
    SCOPED_TRACE(kLeaseLoaders[i]);
    auto list = com::CreateObject("Ziveviza.cLeases");
    Variant arg(700 + i);
    // Calls for example "LoadByfkRoofNoteID" with 707, a value that only this lease's roof column
    // holds; a loader filtering on another column would find no row.
    com::CallMethod(*list, std::string("LoadBy") + kLeaseLoaders[i], {arg});
    auto& leases = dynamic_cast<core::EntityCollection&>(*list);
    // Must hold before the first item is fetched, as an empty list has none.
    ASSERT_EQ(leases.Count(), 1);
    EntityObject& item = Entity(leases.ItemObject(1));
    EXPECT_EQ(item.Key(), 4);
    EXPECT_EQ(item.Value("crOtherResp2"), Variant("Shared"));
    EXPECT_EQ(arg, Variant(700 + i));
  }
}

}  // namespace
}  // namespace zv::leasing
