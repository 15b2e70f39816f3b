// The column tables of the property, group, subgroup, code-table and note
// records, one table of cases for all five: what Setup gives each column and
// flag, what it leaves alone, what ReadRow does with nulls and with columns
// the row lacks, and exactly which parameters a new record's Save sends.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>

#include "core/classes.h"
#include "core/tests/records_testing.h"
#include "platform/automation/conversions.h"

namespace zv::core {
namespace {

using automation::Date;
using testing::As;
using testing::RecordsTest;

enum class Flag {
  None,      // no NullFlag
  NullTest,  // ReadRow sets the flag to the field's null state
  Plain,     // ReadRow reads without a null test and leaves the flag alone
};

struct ColumnCase {
  const char* property;
  Variant setup;                  // after Setup (and on a new object)
  std::optional<Variant> sample;  // a value a caller can put; none for get-only columns
  Flag flag = Flag::None;
  bool setup_flag = true;      // the flag's value after Setup, for a column with one
  bool kept_by_setup = false;  // Setup leaves it (and its flag) alone
};

struct ClassCase {
  const char* class_name;
  const char* save_procedure;
  std::vector<ColumnCase> columns;
  std::vector<std::string> new_record_sends;  // sorted
};

// Names the case by its class in test output, so test names stay the same from
// one run to the next.
void PrintTo(const ClassCase& c, std::ostream* os) {
  *os << c.class_name;
}

const Variant kNoDate = Variant(Date{0.0});
const Variant kDate = Variant(Date{43831.0});  // 1/1/2020

const std::vector<ClassCase>& Cases() {
  static const std::vector<ClassCase> cases = {
      {"cProperty",
       "Q5_PropertySave",
       {
           {"pkPropertyID", Variant(0), std::nullopt},
           {"fkClientID", Variant(0), Variant(3)},
           {"fkPropertyGroupID", Variant(0), Variant(4)},
           {"fkPropertySubGroupID", Variant(0), Variant(5)},
           {"Property", Variant(""), Variant("Main")},
           {"Address1", Variant(""), Variant("a1"), Flag::NullTest},
           {"Address2", Variant(""), Variant("a2"), Flag::NullTest},
           {"City", Variant(""), Variant("c"), Flag::NullTest},
           {"State", Variant(""), Variant("s"), Flag::NullTest},
           {"PostalCode", Variant(""), Variant("p"), Flag::NullTest},
           {"Country", Variant(""), Variant("k"), Flag::NullTest},
           {"PropertyGroup", Variant(""), Variant("G"), Flag::Plain, false, true},
           {"PropertySubGroup", Variant(""), Variant("S"), Flag::Plain, false, true},
           {"IsActive", Variant(false), Variant(true)},
           {"DateActiveChanged", Variant("False"), Variant("1/2/2003")},
           {"DateChanged", Variant("False"), Variant("1/2/2003")},
           {"DateCreated", Variant("False"), Variant("1/2/2003")},
       },
       {"@Property", "@fkClientID", "@fkPropertyGroupID", "@fkPropertySubGroupID",
        "@pkPropertyID"}},
      {"cPropertyGroup",
       "Q5_PropertyGroupSave",
       {
           {"pkPropertyGroupID", Variant(0), std::nullopt},
           {"fkClientID", Variant(0), Variant(3)},
           {"PropertyGroup", Variant(""), Variant("G")},
           {"DateChanged", kNoDate, kDate},
           {"DateCreated", kNoDate, kDate},
       },
       {"@DateChanged", "@DateCreated", "@PropertyGroup", "@fkClientID", "@pkPropertyGroupID"}},
      {"cPropertySubGroup",
       "Q5_PropertySubGroupSave",
       {
           {"pkpropertysubgroupid", Variant(0), std::nullopt},
           {"fkPropertyGroupID", Variant(0), Variant(4)},
           {"fkClientID", Variant(0), std::nullopt},
           {"PropertySubGroup", Variant(""), Variant("S")},
           {"PropertyGroup", Variant(""), Variant("G")},
           {"DateChanged", kNoDate, kDate},
           {"DateCreated", kNoDate, kDate},
       },
       {"@DateChanged", "@DateCreated", "@PropertySubGroup", "@fkPropertyGroupID",
        "@pkPropertySubGroupID"}},
      {"cCommonXref",
       "Q5_CommonXrefSave",
       {
           {"pkCommonXrefID", Variant(0), std::nullopt},
           {"CodeGroup", Variant(""), Variant("Status")},
           {"Code", Variant(""), Variant("Closed")},
           {"Decode", Variant(""), Variant("Closed out")},
           {"Sort", Variant(0), Variant(9)},
           {"Active", Variant(false), Variant(true)},
           {"IsSystem", Variant(false), Variant(true)},
       },
       {"@Active", "@Code", "@CodeGroup", "@Decode", "@IsSystem", "@Sort", "@pkCommonXrefID"}},
      {"cNote",
       "Q5_NoteSave",
       {
           {"pkNoteID", Variant(0), std::nullopt},
           {"fkClientID", Variant(0), Variant(3), Flag::None, true, true},
           {"fkSiteUserID", Variant(0), Variant(6)},
           {"Note", Variant(""), Variant("text"), Flag::NullTest},
           {"crType", Variant(""), Variant("General"), Flag::NullTest},
           {"DateChanged", Variant("False"), Variant("1/2/2003"), Flag::NullTest},
           {"DateCreated", Variant("False"), Variant("1/2/2003")},
           {"ChangedByName", Variant(""), Variant("Ann"), Flag::None, true, true},
       },
       {"@DateCreated", "@fkClientID", "@fkSiteUserID", "@pkNoteID"}},
  };
  return cases;
}

class EntityColumnsTest : public RecordsTest, public ::testing::WithParamInterface<ClassCase> {
 protected:
  ObjectPtr Create() { return com::CreateObject(ProgId(GetParam().class_name)); }
  // Puts every column's sample value through the late-bound put.
  void PutSamples(com::Object& o) {
    for (const ColumnCase& c : GetParam().columns) {
      if (c.sample) com::PutProperty(o, c.property, *c.sample);
    }
  }
  // A row of the row reader's fields, all null, or just the key field.
  ado::RecordsetPtr Row(bool key_only) {
    std::vector<Text> fields = FindClass(ProgId(GetParam().class_name))->read_fields();
    ado::Rowset rows;
    for (const Text& f : fields) {
      rows.columns.push_back({f});
      rows.values.push_back(key_only ? Variant(5) : Variant::Null());
      if (key_only) break;  // the key is read first
    }
    auto rs = std::make_shared<ado::Recordset>();
    rs->Open(std::move(rows));
    return rs;
  }
  static bool FlagOf(com::Object& o, const ColumnCase& c) {
    return automation::ToBoolean(com::GetProperty(o, std::string(c.property) + "_Null"));
  }
};

TEST_P(EntityColumnsTest, SetupGivesTheDefaultsAndLeavesItsExceptionsAlone) {
  ObjectPtr o = Create();
  for (const ColumnCase& c : GetParam().columns) {
    SCOPED_TRACE(c.property);
    EXPECT_EQ(com::GetProperty(*o, c.property), c.setup);
    if (c.flag != Flag::None) {
      EXPECT_EQ(FlagOf(*o, c), c.setup_flag);
    }
  }
  PutSamples(*o);
  com::CallMethod(*o, "Setup");
  for (const ColumnCase& c : GetParam().columns) {
    SCOPED_TRACE(c.property);
    bool kept = c.kept_by_setup && c.sample;
    EXPECT_EQ(com::GetProperty(*o, c.property), kept ? *c.sample : c.setup);
    // A put clears the flag; Setup sets it again unless it leaves the column alone.
    if (c.flag != Flag::None) {
      EXPECT_EQ(FlagOf(*o, c), !c.kept_by_setup);
    }
  }
}

TEST_P(EntityColumnsTest, ANullRowLeavesEveryValueAndSetsOnlyTheNullTestedFlags) {
  ObjectPtr o = Create();
  PutSamples(*o);
  com::CallMethod(*o, "ReadRow", {Variant(Row(false))});
  for (const ColumnCase& c : GetParam().columns) {
    SCOPED_TRACE(c.property);
    EXPECT_EQ(com::GetProperty(*o, c.property), c.sample.value_or(c.setup));
    if (c.flag == Flag::NullTest) {
      EXPECT_TRUE(FlagOf(*o, c));
    }
    if (c.flag == Flag::Plain) {
      EXPECT_FALSE(FlagOf(*o, c));
    }
  }
}

TEST_P(EntityColumnsTest, ColumnsTheRowLacksKeepValueAndFlag) {
  ObjectPtr o = Create();
  PutSamples(*o);
  com::CallMethod(*o, "ReadRow", {Variant(Row(true))});
  EXPECT_EQ(As(o).Key(), 5);
  for (const ColumnCase& c : GetParam().columns) {
    SCOPED_TRACE(c.property);
    if (!c.sample) continue;
    EXPECT_EQ(com::GetProperty(*o, c.property), *c.sample);
    if (c.flag != Flag::None) {
      EXPECT_FALSE(FlagOf(*o, c));
    }
  }
}

TEST_P(EntityColumnsTest, ANewRecordSendsExactlyItsAlwaysSentParameters) {
  ObjectPtr o = Create();
  auto cmd = SaveCommand(As(o), GetParam().save_procedure);
  EXPECT_EQ(Assigned(*cmd), GetParam().new_record_sends);
  // The save procedure takes them: the new record is stored and its key kept.
  auto commands = Traced([&] { com::CallMethod(*o, "Save", {Variant(false)}); });
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].text, GetParam().save_procedure);
  EXPECT_GT(As(o).Key(), 0);
}

INSTANTIATE_TEST_SUITE_P(Records, EntityColumnsTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.class_name); });

}  // namespace
}  // namespace zv::core
