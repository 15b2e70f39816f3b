// The column tables of the item, site-item, attribute and log records, one
// table of cases for all seven: the dispatch members in the class's order,
// what Setup gives each column and flag, what ReadRow does with a null row,
// which parameters a new record's Save sends, the procedures Load, Save and
// Delete reach, and the labels their failures report under.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>

#include "core/collection.h"
#include "platform/automation/conversions.h"
#include "siteplans/tests/items_testing.h"

namespace zv::siteplans {
namespace {

using automation::Date;
using automation::ObjectPtr;
using automation::Text;
using automation::Variant;
using core::testing::As;
using core::testing::Caught;
using testing::SiteClassesTest;
namespace errors = automation::errors;

// Holds seven record classes to one table of expectations. Each RecordCase lists the columns,
// parameters, members and labels of a class, and RecordsTest creates the object by name and works
// on it through dispatch calls. PutSamples moves the writable columns away from their defaults,
// which is what lets the tests tell a value that was reset from one that was left alone. Procedure
// names are put together from the case's prefix and a verb, and the keys used for loading and
// deleting are rows of the seed.
struct ColumnCase {
  const char* property;
  Variant setup;                  // after Setup (and on a new object)
  std::optional<Variant> sample;  // a value a caller can put; none for get-only columns
  bool null_tested = false;       // has a NullFlag that ReadRow sets
};

// What is expected of one class. Prefix and label follow the record's procedures and error
// sources, not the class name: cLogLink calls Zv_ItemLoad and reports as Item.Load.
struct RecordCase {
  const char* class_name;
  const char* prefix;  // "Q5_<Entity>" or "Zv_<Entity>" of its procedures
  const char* label;   // "<Entity>" of its error labels
  int seeded_key;      // a row of the seed
  std::vector<ColumnCase> columns;
  std::vector<std::string> new_record_sends;  // sorted
  std::vector<std::string> members;           // the dispatch interface, in order
};

// Names the case by its class in test output, so test names stay the same from
// one run to the next.
void PrintTo(const RecordCase& c, std::ostream* os) {
  *os << c.class_name;
}

// Day zero of the OLE Automation date count is the default of the columns that hold a real date.
// Date columns held as text, such as DateCreated of cItem, start as an empty string instead, so
// the two kinds need different expectations.
const Variant kNoDate = Variant(Date{0.0});
const Variant kDate = Variant(Date{37636.0});  // 1/15/2003

// Builds the expected interface: the columns, the six common methods, whatever the class adds
// after ReadRow, then ConnKey and ConnString. For cItem the extra is ReadRowChecked, which
// therefore stands between ReadRow and ConnKey.
std::vector<std::string> Contract(std::vector<std::string> columns,
                                  std::vector<std::string> after_read_row = {}) {
  for (const char* m : {"Setup", "AddParameters", "Delete", "Load", "Save", "ReadRow"}) {
    columns.push_back(m);
  }
  columns.insert(columns.end(), after_read_row.begin(), after_read_row.end());
  columns.push_back("ConnKey");
  columns.push_back("ConnString");
  return columns;
}

// The members include FormatDateActiveChanged and FormatDateCreated, which have no column case
// because they are not columns with a default of their own. DateCreated and SelectValue can be
// put, yet a new record sends no parameter for either.
RecordCase ItemCase(const char* class_name, const char* prefix) {
  return {class_name,
          prefix,
          "Item",
          1,
          {
              {"pkItemID", Variant(0), std::nullopt},
              {"Item", Variant(""), Variant("Pole")},
              {"LinkWidth", Variant(0), Variant(3)},
              {"LinkHeight", Variant(0), Variant(4)},
              {"IsActive", Variant(false), Variant(true)},
              {"DateActiveChanged", Variant(""), Variant("1/2/2003")},
              {"DateCreated", Variant(""), Variant("1/2/2003")},
              {"SelectValue", Variant(""), Variant("checked")},
          },
          {"@DateActiveChanged", "@IsActive", "@Item", "@LinkHeight", "@LinkWidth", "@pkItemID"},
          Contract({"pkItemID", "Item", "LinkWidth", "LinkHeight", "IsActive", "DateActiveChanged",
                    "FormatDateActiveChanged", "DateCreated", "FormatDateCreated", "SelectValue"},
                   {"ReadRowChecked"})};
}

// Item is get-only here, so it has no sample. IsActive can be put but is not among the parameters
// sent. The sent names are sorted by character code, which places capitals before small letters:
// @DateCreated comes before @fkItemID.
RecordCase SiteItemCase(const char* class_name, const char* prefix) {
  return {class_name,
          prefix,
          "SiteItem",
          500,
          {
              {"pkSiteItemID", Variant(0), std::nullopt},
              {"fkSitePlanID", Variant(0), Variant(100)},
              {"fkItemID", Variant(0), Variant(2)},
              {"DateCreated", kNoDate, kDate},
              {"Item", Variant(""), std::nullopt},
              {"IsActive", Variant(false), Variant(true)},
          },
          {"@DateCreated", "@fkItemID", "@fkSitePlanID", "@pkSiteItemID"},
          Contract({"pkSiteItemID", "fkSitePlanID", "fkItemID", "DateCreated", "Item", "oLogMaints",
                    "oGeneralLogMaints", "IsActive"})};
}

// AttributeValue is the one column with a null flag. The flag starts out true, and @AttributeValue
// is missing from what a new record sends. The cSitePlanLogLink record works through the
// Q5_SitePlanItem procedures although its class name suggests others, so prefix and class name
// must not be brought into line.
const std::vector<RecordCase>& Cases() {
  static const std::vector<RecordCase> cases = {
      ItemCase("cItem", "Q5_Item"),
      ItemCase("cLogLink", "Zv_Item"),
      SiteItemCase("cSiteItem", "Q5_SiteItem"),
      SiteItemCase("cLogPage", "Zv_SiteItem"),
      {"cItemAttribute",
       "Q5_ItemAttribute",
       "ItemAttribute",
       700,
       {
           {"pkItemAttributeID", Variant(0), std::nullopt},
           {"fkSiteItemID", Variant(0), Variant(500)},
           {"crAttribute", Variant(""), Variant("HEIGHT")},
           {"AttributeValue", Variant(""), Variant("12 ft"), true},
           {"DateChanged", kNoDate, kDate},
           {"DateCreated", kNoDate, kDate},
       },
       {"@DateChanged", "@DateCreated", "@crAttribute", "@fkSiteItemID", "@pkItemAttributeID"},
       Contract({"pkItemAttributeID", "fkSiteItemID", "crAttribute", "AttributeValue",
                 "AttributeValue_Null", "DateChanged", "DateCreated"})},
      {"cLog",
       "Zv_Log",
       "Log",
       800,
       {
           {"pkLogID", Variant(0), std::nullopt},
           {"fkSitePlanID", Variant(0), Variant(100)},
           {"fkLogLinkID", Variant(0), Variant(4)},
           {"DateCreated", kNoDate, kDate},
       },
       {"@DateCreated", "@fkLogLinkID", "@fkSitePlanID", "@pkLogID"},
       Contract({"pkLogID", "fkSitePlanID", "fkLogLinkID", "DateCreated"})},
      {"cSitePlanLogLink",
       "Q5_SitePlanItem",
       "SitePlanItem",
       600,
       {
           {"pkSitePlanItemID", Variant(0), std::nullopt},
           {"fkSitePlanID", Variant(0), Variant(100)},
           {"fkItemID", Variant(0), Variant(4)},
           {"Coordinate", Variant(0), Variant(17)},
           {"DateCreated", Variant(""), Variant("1/2/2003")},
       },
       {"@Coordinate", "@DateCreated", "@fkItemID", "@fkSitePlanID", "@pkSitePlanItemID"},
       Contract({"pkSitePlanItemID", "fkSitePlanID", "fkItemID", "Coordinate", "DateCreated",
                 "FormatDateCreated"})},
  };
  return cases;
}

class RecordsTest : public SiteClassesTest, public ::testing::WithParamInterface<RecordCase> {
 protected:
  ObjectPtr New() { return Create(GetParam().class_name); }
  // Joins prefix and verb without a separator: "Zv_Log" and "Save" give "Zv_LogSave".
  std::string Procedure(const char* verb) { return std::string(GetParam().prefix) + verb; }
  // Columns without a sample are get-only and are passed over, so they keep the value they had.
  void PutSamples(com::Object& o) {
    for (const ColumnCase& c : GetParam().columns) {
      if (c.sample) com::PutProperty(o, c.property, *c.sample);
    }
  }
  // A row of the reader's fields, all null.
  ado::RecordsetPtr NullRow() {
    // Takes the field names from the class's own reader, so the row has a column for each field
    // ReadRow looks up. One null is added per column, which makes a single row, and the recordset
    // is opened on these values without a database.
    ado::Rowset rows;
    for (const Text& f : core::FindClass(core::ProgId(GetParam().class_name))->read_fields()) {
      rows.columns.push_back({f});
      rows.values.push_back(Variant::Null());
    }
    auto rs = std::make_shared<ado::Recordset>();
    rs->Open(std::move(rows));
    return rs;
  }
  // Only for columns marked null_tested: the flag is a separate property named after the column,
  // as AttributeValue_Null is for AttributeValue.
  static bool FlagOf(com::Object& o, const ColumnCase& c) {
    return automation::ToBoolean(com::GetProperty(o, std::string(c.property) + "_Null"));
  }
};

TEST_P(RecordsTest, TheInterfaceListsTheMembersInTheClassOrder) {
  EXPECT_EQ(MemberNames(*New()), GetParam().members);
}

TEST_P(RecordsTest, SetupGivesEveryColumnItsDefault) {
  ObjectPtr o = New();
  for (const ColumnCase& c : GetParam().columns) {
    SCOPED_TRACE(c.property);
    EXPECT_EQ(com::GetProperty(*o, c.property), c.setup);
    if (c.null_tested) {
      EXPECT_TRUE(FlagOf(*o, c));
    }
  }
  // The first pass saw the defaults of a new object. With the samples in place, the second pass
  // shows that Setup itself puts them back.
  PutSamples(*o);
  com::CallMethod(*o, "Setup");
  for (const ColumnCase& c : GetParam().columns) {
    SCOPED_TRACE(c.property);
    EXPECT_EQ(com::GetProperty(*o, c.property), c.setup);
    if (c.null_tested) {
      EXPECT_TRUE(FlagOf(*o, c));
    }
  }
}

TEST_P(RecordsTest, ANullRowLeavesEveryValueAndSetsOnlyTheNullTestedFlags) {
  ObjectPtr o = New();
  PutSamples(*o);
  com::CallMethod(*o, "ReadRow", {Variant(NullRow())});
  for (const ColumnCase& c : GetParam().columns) {
    SCOPED_TRACE(c.property);
    // A null field does not overwrite: a writable column keeps its sample and a get-only one its
    // default. AttributeValue, for instance, still reads "12 ft" while its flag says null.
    EXPECT_EQ(com::GetProperty(*o, c.property), c.sample.value_or(c.setup));
    if (c.null_tested) {
      EXPECT_TRUE(FlagOf(*o, c));
    }
  }
}

TEST_P(RecordsTest, ANewRecordSendsExactlyItsAlwaysSentParametersAndKeepsItsKey) {
  ObjectPtr o = New();
  auto cmd = SaveCommand(As(o), Procedure("Save"));
  // Compares the whole list, so an extra parameter fails the test just as a missing one does.
  EXPECT_EQ(Assigned(*cmd), GetParam().new_record_sends);
  // Passing False stops Save after its own command. Without an argument it sends a second one to
  // reload, as the next test shows.
  auto commands = Traced([&] { com::CallMethod(*o, "Save", {Variant(false)}); });
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].text, Procedure("Save"));
  // The key was 0 on the new object, so a positive value is one that the save brought back.
  EXPECT_GT(As(o).Key(), 0);
}

TEST_P(RecordsTest, SaveWithoutArgumentReloadsThroughTheLoadProcedure) {
  ObjectPtr o = New();
  PutSamples(*o);
  Variant key;
  auto commands = Traced([&] { key = com::CallMethod(*o, "Save"); });
  // Both the save and the reload are expected, in that order; the fatal check guards the two
  // indexed reads.
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].text, Procedure("Save"));
  EXPECT_EQ(commands[1].text, Procedure("Load"));
  EXPECT_EQ(As(o).Key(), key.as<std::int32_t>());
  // The reload shows what was stored, not what was put.
  ObjectPtr again = New();
  // A second object loads the row by the key that Save returned. If the first object still showed
  // a put value that the store had not kept, the two would differ in that column.
  com::CallMethod(*again, "Load", {key});
  for (const Text& column : core::FindClass(core::ProgId(GetParam().class_name))->read_fields()) {
    SCOPED_TRACE(column);
    EXPECT_EQ(com::GetProperty(*o, column), com::GetProperty(*again, column));
  }
}

TEST_P(RecordsTest, LoadReadsTheSeededRowAndAMissingRowCopiesNothing) {
  ObjectPtr o = New();
  auto commands = Traced([&] { com::CallMethod(*o, "Load", {Variant(GetParam().seeded_key)}); });
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].text, Procedure("Load"));
  EXPECT_EQ(commands[0].parameters, "@Key");
  EXPECT_EQ(As(o).Key(), GetParam().seeded_key);
  // No row has this key. Load raises no error and leaves the fields as they were, so after it the
  // object still carries the key of the earlier row. A caller who reuses an object cannot tell a
  // missing row by looking at the key.
  com::CallMethod(*o, "Load", {Variant(99999)});
  EXPECT_EQ(As(o).Key(), GetParam().seeded_key);
  EXPECT_EQ(As(o).command(), nullptr);
  EXPECT_EQ(As(o).recordset(), nullptr);
}

TEST_P(RecordsTest, DeleteTakesTheOwnKeyForZeroAndLeavesTheFields) {
  ObjectPtr o = New();
  com::CallMethod(*o, "Load", {Variant(GetParam().seeded_key)});
  // Called without an argument, Delete works on the key the object loaded. The row is gone only
  // for this test, since the fixture gives each test a fresh catalogue.
  auto commands = Traced([&] { com::CallMethod(*o, "Delete"); });
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].text, Procedure("Delete"));
  EXPECT_EQ(As(o).Key(), GetParam().seeded_key);
  // The first object keeps its fields after the delete and cannot show that the row is gone. A new
  // object can: its key stays at the default of 0 when Load finds nothing.
  ObjectPtr gone = New();
  com::CallMethod(*gone, "Load", {Variant(GetParam().seeded_key)});
  EXPECT_EQ(As(gone).Key(), 0);
}

TEST_P(RecordsTest, FailuresReportUnderTheClassLabels) {
  ObjectPtr o = New();
  com::PutProperty(*o, "ConnString", Variant(BrokenConnection()));
  const std::string entity = GetParam().label;
  struct Call {
    std::function<void()> run;
    std::string label;
  };
  // The order matters, because the log is read by position below and entry 0 must come from Load.
  // A failed Save reports as DoSave, not as Save. The lambdas hold the object by reference and run
  // while it is still in scope.
  const Call calls[] = {
      {[&] { com::CallMethod(*o, "Load", {Variant(1)}); }, entity + ".Load"},
      {[&] { com::CallMethod(*o, "Save"); }, entity + ".DoSave"},
      {[&] { com::CallMethod(*o, "Delete", {Variant(1)}); }, entity + ".Delete"},
  };
  for (const Call& c : calls) {
    automation::Error e = Caught(c.run);
    EXPECT_EQ(e.number(), errors::kComponentFailure);
    EXPECT_EQ(e.source(), c.label);
  }
  // One entry per failed call: a failure that is logged twice on its way out, or not at all,
  // breaks this count.
  ASSERT_EQ(Sink().entries().size(), 3u);
  EXPECT_NE(Sink().entries()[0].text.find("Module    : " + entity + ".Load"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(SiteClasses, RecordsTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.class_name); });

}  // namespace
}  // namespace zv::siteplans
