// The leasing procedures straight through the embedded server, on the seeded
// rows: every load and list answers the rows of its key in its order with
// whole records, every save inserts, updates and keeps or stamps its dates,
// every delete removes one record.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "leasing/tests/seed.h"
#include "platform/automation/conversions.h"
#include "platform/sqlserver/server.h"
#include "tests/fixture.h"

namespace zv::leasing {
namespace {

using automation::Variant;
using sqlserver::Argument;

// Opens a connection of its own for each test. The tests rely on three seeded rows in each table,
// with keys 1 to 3, and several of them insert, change or delete rows, so none may build on what
// another left behind.
class LeasingDatabaseTest : public zv::testing::DatabaseTest {
 protected:
  zv::testing::DatabaseOptions Options() override { return testing::SeededOptions(); }
  void SetUp() override {
    // The base goes first, since the connection is opened with the directory, catalog and login
    // that Dir() and db() give.
    DatabaseTest::SetUp();
    connection_ =
        sqlserver::Connection::Open({Dir().string(), db().catalog(), db().uid(), db().password()});
  }
  void TearDown() override {
    // The reverse of SetUp: without this reset the connection would live until the fixture is
    // destroyed, which is after the base's TearDown.
    connection_.reset();
    DatabaseTest::TearDown();
  }

  // Needs the connection from SetUp. The default argument list serves the procedures that take no
  // parameter.
  sqlserver::Result Run(const std::string& procedure, std::vector<Argument> args = {}) {
    return connection_->ExecuteProcedure(procedure, args);
  }
  // The first column of every row: the keys, for the record procedures.
  static std::vector<std::int32_t> Keys(const sqlserver::Result& r) {
    std::vector<std::int32_t> keys;
    for (std::size_t row = 0; row < r.RowCount(); ++row) {
      // The values lie in one flat vector, row after row, so a row starts at its number times the
      // column count: with 12 columns, row 2 starts at index 24.
      keys.push_back(automation::ToLong(r.values[row * r.columns.size()]));
    }
    return keys;
  }

  std::unique_ptr<sqlserver::Connection> connection_;
};

// How many columns a whole record of each table has.
std::size_t ColumnsOf(const std::string& procedure) {
  // The longer prefix must be tested first, because "Q5_PlotPlansLoad" also starts with "Q5_Plot"
  // and would otherwise be expected to have 64 columns. Whatever matches no prefix is taken for a
  // lease.
  if (procedure.starts_with("Q5_PlotPlan")) return 12;
  if (procedure.starts_with("Q5_Plot")) return 64;
  if (procedure.starts_with("Q5_Tenant")) return 24;
  return 45;
}

// One call and the keys it must answer, in that order. Without a parameter the key is not sent and
// shows up only in the failure trace.
struct ListCase {
  std::string procedure;
  const char* parameter;  // nullptr: none
  std::int32_t key;
  std::vector<std::int32_t> rows;
};

// Lists the fixed cases by hand and adds one generated case for each lease topic. An empty row
// list, as for key 99, means that the call succeeds but finds nothing.
std::vector<ListCase> ListCases() {
  std::vector<ListCase> cases = {
      {"Q5_PlotPlanLoad", "@Key", 2, {2}},
      {"Q5_PlotPlanLoad", "@Key", 99, {}},
      {"Q5_PlotPlansLoad", nullptr, 0, {1, 2, 3}},
      {"Q5_PlotPlansLoadByfkPropertyID", "@pKey", 10, {1, 2}},
      {"Q5_PlotLoad", "@Key", 3, {3}},
      // Ordered by space numbers; a plot without them comes first.
      {"Q5_PlotsLoad", nullptr, 0, {3, 1, 2}},
      {"Q5_PlotsLoadByfkPropertyID", "@pKey", 10, {1, 2}},
      {"Q5_PlotsLoadByfkPlotPlanID", "@pKey", 2, {2}},
      {"Q5_PlotsLoadByfkNoteID", "@pKey", 201, {1}},
      {"Q5_PlotsLoadByfkRoofVendorID", "@pKey", 311, {2}},
      {"Q5_PlotsLoadByfkRoofManufVendor1ID", "@pKey", 302, {1}},
      {"Q5_PlotsLoadByfkRoofManufVendor2ID", "@pKey", 313, {2}},
      {"Q5_PlotsLoadByfkRoofNoteID", "@pKey", 202, {1}},
      {"Q5_PlotsLoadByfkUtilityNoteID", "@pKey", 213, {2}},
      {"Q5_PlotsLoadByfkDeliveryAreaNoteID", "@pKey", 204, {1}},
      {"Q5_PlotsLoadByfkEnvNoteID", "@pKey", 215, {2}},
      {"Q5_TenantLoad", "@Key", 1, {1}},
      // Ordered by name.
      {"Q5_TenantsLoad", nullptr, 0, {2, 1, 3}},
      {"Q5_TenantsLoadByfkClientID", "@pKey", 1, {2, 1}},
      {"Q5_TenantsLoadByfkNoteID", "@pKey", 402, {2}},
      {"Q5_TenantsLoadByPropertyID", "@pKey", 10, {2, 1}},
      {"Q5_TenantsLoadByPropertyID", "@pKey", 20, {3}},
      {"Q5_TenantsLoadByPropertyID", "@pKey", 30, {}},
      {"Q5_LeaseLoad", "@Key", 2, {2}},
      {"Q5_LeasesLoad", nullptr, 0, {1, 2, 3}},
      {"Q5_LeasesLoadByfkTenantID", "@pKey", 3, {3}},
      {"Q5_LeasesLoadByfkPlotID", "@pKey", 1, {1}},
      {"Q5_LeasesLoadByfkTenantPersonID", "@pKey", 502, {2}},
  };
  // Written out again because the topic list of the lease record is local to its own source. The
  // position matters: it gives the number k from which the seeded note keys are computed.
  const char* notes[] = {"CAM",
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
                         "Water",
                         "Other1",
                         "Other2"};
  // For k = 2 the topic is HVAC, so fkHVACNoteID is asked for note 622 and must answer lease 2.
  // For k = 15 the topic is Other2: substr(5) leaves "2", the column is fkOtherNoteID2, and note
  // 615 must answer lease 1. As the note number differs from topic to topic, a procedure that
  // compared the wrong topic's column would miss the expected lease.
  for (int k = 1; k <= 15; ++k) {
    std::string topic = notes[k - 1];
    std::string column =
        topic.starts_with("Other") ? "fkOtherNoteID" + topic.substr(5) : "fk" + topic + "NoteID";
    // Lease 1 holds note 600 + k, lease 2 note 620 + k: odd topics ask for
    // lease 1, even ones for lease 2.
    bool first = k % 2 == 1;
    cases.push_back(
        {"Q5_LeasesLoadBy" + column, "@pKey", (first ? 600 : 620) + k, {first ? 1 : 2}});
  }
  return cases;
}

TEST_F(LeasingDatabaseTest, EveryLoadAndListAnswersTheRowsOfItsKeyAsWholeRecords) {
  for (const ListCase& c : ListCases()) {
    SCOPED_TRACE(c.procedure + " " + std::to_string(c.key));
    std::vector<Argument> args;
    if (c.parameter) args.push_back({c.parameter, Variant(c.key)});
    sqlserver::Result r = Run(c.procedure, args);
    // Holds for the cases without rows too: an empty list still comes as a result set with its
    // full set of columns, so the width can be checked in every case.
    ASSERT_TRUE(r.has_rows);
    EXPECT_EQ(r.columns.size(), ColumnsOf(c.procedure));
    // Compares the order as well as the keys, so a changed sort order fails here.
    EXPECT_EQ(Keys(r), c.rows);
  }
}

TEST_F(LeasingDatabaseTest, RowsCarryTheStoredTypes) {
  sqlserver::Result r = Run("Q5_PlotLoad", {{"@Key", Variant(1)}});
  // Looks a column up by name and reads it from the first row, where the column number is also the
  // index into the flat values.
  auto field = [&](const std::string& name) {
    for (std::size_t c = 0; c < r.columns.size(); ++c) {
      if (r.columns[c].name == name) return r.values[c];
    }
    // Marks the test as failed but lets it go on, so the other fields are still compared.
    ADD_FAILURE() << "no column " << name;
    return Variant();
  };
  // Variants are compared here, not text, so each expected value is built with the type the column
  // should come back as.
  EXPECT_EQ(field("SquareFootage"), Variant(automation::Currency{12505000}));
  EXPECT_EQ(field("IsRoofWarranty"), Variant(true));
  EXPECT_EQ(field("DateEnvSurvey"), Variant(automation::MakeDate(2019, 5, 6)));
  EXPECT_EQ(field("EnvAsbRemREq"), Variant("No"));
  EXPECT_TRUE(field("crRoofWarranty2").IsNull());
}

// One record kind's save, as a new record of the business objects sends it:
// the key 0, the columns without null flag, the zero date for the three
// bookkeeping dates, and nothing for the nullable columns.
struct SaveCase {
  std::string entity;  // "Plot": Q5_PlotSave on table Plot
  std::vector<Argument> required;
  std::string nullable_column;  // seeded non-null in record 1
};

// Builds the arguments without the primary key, which each test puts in front itself: 0 to insert,
// 1 to update, 99 for a record that does not exist.
std::vector<SaveCase> SaveCases() {
  const Variant zero_date(automation::Date{0.0});
  // Takes its list by value and returns it extended, so each entity states only its own required
  // columns.
  auto with_dates = [&](std::vector<Argument> args) {
    args.push_back({"@IsActive", Variant(false)});
    for (const char* d : {"@DateActiveChanged", "@DateChanged", "@DateCreated"}) {
      args.push_back({d, zero_date});
    }
    return args;
  };
  return {
      {"PlotPlan", with_dates({{"@fkPropertyID", Variant(30)}, {"@ImageName", Variant("p30.png")}}),
       "ImageMap"},
      {"Plot", with_dates({{"@fkPropertyID", Variant(30)}, {"@fkPlotPlanID", Variant(0)}}),
       "SpaceName"},
      {"Tenant", with_dates({{"@fkClientID", Variant(3)}, {"@Tenant", Variant("Draper")}}), "City"},
      {"Lease", with_dates({{"@fkTenantID", Variant(0)}, {"@fkPlotID", Variant(0)}}), "OptionInfo"},
  };
}

// A new row must take the next key, store false as 0 and leave a nullable column that was not sent
// as NULL.
TEST_F(LeasingDatabaseTest, ASaveWithKeyZeroInsertsAndStampsTheZeroDates) {
  // Each case is copied, because the key argument is added to it below.
  for (SaveCase c : SaveCases()) {
    SCOPED_TRACE(c.entity);
    const std::string pk = "pk" + c.entity + "ID";
    c.required.insert(c.required.begin(), {"@" + pk, Variant(0)});
    sqlserver::Result r = Run("Q5_" + c.entity + "Save", c.required);
    ASSERT_EQ(r.columns.size(), 1u);
    // Stops the test before the first key is read from an answer that has no row.
    ASSERT_EQ(Keys(r).size(), 1u);
    std::int32_t key = Keys(r)[0];
    EXPECT_EQ(key, 4) << "after the three seeded rows";
    const std::string where = " FROM " + c.entity + " WHERE " + pk + " = " + std::to_string(key);
    EXPECT_EQ(db().QueryValue("SELECT IsActive" + where), "0");
    EXPECT_EQ(db().QueryValue("SELECT " + c.nullable_column + where), "NULL");
    // The zero date of a record never given one stores the time of the save.
    for (const char* d : {"DateActiveChanged", "DateChanged", "DateCreated"}) {
      // The comparison yields 1 when true. It sets only a lower bound, since the moment of the
      // save is not known, but that is enough to rule out the zero date.
      EXPECT_EQ(db().QueryValue(std::string("SELECT ") + d + " >= '2024-01-01'" + where), "1") << d;
    }
  }
}

// A save writes the whole record: a nullable column that is not sent loses its seeded value. Dates
// are the exception, as a zero date leaves the stored one in place.
TEST_F(LeasingDatabaseTest, ASaveWithAKeyUpdatesClearsUnsentColumnsAndKeepsUndatedDates) {
  for (SaveCase c : SaveCases()) {
    SCOPED_TRACE(c.entity);
    const std::string pk = "pk" + c.entity + "ID";
    c.required.insert(c.required.begin(), {"@" + pk, Variant(1)});
    // A date that is no date at all is kept as well.
    c.required.push_back({"@DateChanged", Variant("False")});
    sqlserver::Result r = Run("Q5_" + c.entity + "Save", c.required);
    EXPECT_EQ(Keys(r), std::vector<std::int32_t>{1});
    const std::string where = " FROM " + c.entity + " WHERE " + pk + " = 1";
    EXPECT_EQ(db().QueryValue("SELECT " + c.nullable_column + where), "NULL");
    EXPECT_EQ(db().QueryValue("SELECT IsActive" + where), "0");
    // Both dates are read as one string, so a single comparison shows that neither has moved from
    // its seeded value.
    EXPECT_EQ(db().QueryValue("SELECT DateChanged || '|' || DateCreated" + where),
              "2020-01-02 00:00:00|2020-01-03 00:00:00");
    // Still three rows, so the save changed record 1 and did not add another.
    EXPECT_EQ(db().QueryValue("SELECT count(*) FROM " + c.entity), "3");
  }
}

// An unknown key other than 0 must not turn into an insert.
TEST_F(LeasingDatabaseTest, ASaveOfAKeyWithoutRecordAnswersNoRowAndWritesNothing) {
  for (SaveCase c : SaveCases()) {
    SCOPED_TRACE(c.entity);
    c.required.insert(c.required.begin(), {"@pk" + c.entity + "ID", Variant(99)});
    sqlserver::Result r = Run("Q5_" + c.entity + "Save", c.required);
    // The answer is a result set with no rows in it, unlike that of a delete, which has no result
    // set at all.
    EXPECT_TRUE(r.has_rows);
    EXPECT_EQ(r.RowCount(), 0u);
    EXPECT_EQ(db().QueryValue("SELECT count(*) FROM " + c.entity), "3");
  }
}

// The counterpart of the zero-date tests: dates that are given must be stored as they are, with
// their time of day.
TEST_F(LeasingDatabaseTest, ASaveStoresTheDatesAndFiguresItIsGiven) {
  Run("Q5_LeaseSave", {{"@pkLeaseID", Variant(2)},
                       {"@fkTenantID", Variant(2)},
                       {"@fkPlotID", Variant(2)},
                       {"@IsActive", Variant(true)},
                       {"@DateExpired", Variant(automation::Date{2.0})},
                       {"@DateCreated", Variant(automation::MakeDate(2001, 2, 3, 4, 5, 6))}});
  // Automation dates count days from 30 December 1899, so 2.0 is 1 January 1900. DateOption was
  // not sent and is NULL; coalesce is needed because one NULL would make the whole joined string
  // NULL.
  EXPECT_EQ(db().QueryValue("SELECT DateExpired || '|' || DateCreated || '|' || IsActive || '|' || "
                            "coalesce(DateOption, 'none') FROM Lease WHERE pkLeaseID = 2"),
            "1900-01-01 00:00:00|2001-02-03 04:05:06|1|none");
  // Sends false for a nullable flag, which must be stored as 0 and stay distinct from the NULL of
  // a flag not sent.
  Run("Q5_PlotSave", {{"@pkPlotID", Variant(2)},
                      {"@fkPropertyID", Variant(10)},
                      {"@fkPlotPlanID", Variant(2)},
                      {"@SquareFootage", Variant(automation::Currency{12345678})},
                      {"@IsSprinkler", Variant(false)}});
  // The money column gives back the same whole number that the Currency was built from.
  EXPECT_EQ(db().QueryValue("SELECT SquareFootage || '|' || IsSprinkler FROM Plot "
                            "WHERE pkPlotID = 2"),
            "12345678|0");
}

// Deletes the middle of the three rows in each table, so that a neighbor removed on either side
// would show.
TEST_F(LeasingDatabaseTest, ADeleteRemovesOneRecord) {
  for (const char* entity : {"PlotPlan", "Plot", "Tenant", "Lease"}) {
    SCOPED_TRACE(entity);
    const std::string e = entity;
    sqlserver::Result r = Run("Q5_" + e + "Delete", {{"@Key", Variant(2)}});
    // A delete answers without a result set, so only the keys left in the table show what it did.
    EXPECT_FALSE(r.has_rows);
    EXPECT_EQ(db().QueryValue(testing::KeysLeftQuery(e)), "1,3");
  }
}

}  // namespace
}  // namespace zv::leasing
