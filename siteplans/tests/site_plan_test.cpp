// The site-plan record: its defaults, its setters and null flags, its five row
// readers with their column sets and null tests, and Load, Save and Delete
// against the embedded database.
#include "siteplans/site_plan.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "platform/automation/conversions.h"
#include "platform/complus/context.h"
#include "siteplans/tests/siteplans_testing.h"

namespace zv::siteplans {
namespace {

using automation::Date;
using automation::MakeDate;
using core::testing::Caught;
using testing::SitePlanTest;
namespace errors = automation::errors;

// One column as a page observes it: the property that shows its value (none
// for the two columns that only deliver a null state), its value in the full
// row below, its value on a new plan, and its flag.
struct Observed {
  // The number by which the reader table below refers to the column.
  int n;
  // The name used to read the value, or null for the two columns whose value can't be read this
  // way.
  const char* property;
  // The value after kFullRow has been read, which for the highlight texts includes the blank added
  // on reading.
  Variant in_row;
  Variant fresh;
  // The name of the null flag, or null for a column that has none.
  const char* flag;
  // The flag on a new plan. It starts true for the parent key, the image maps and the client's
  // site number, but false for the three highlight texts.
  bool fresh_flag;
};

// The table drives the tests of the new plan and of the readers. A new column needs its line here,
// its value in kFullRow, its name in NullRow and its number in the reader table; otherwise these
// tests would not notice it.
const std::vector<Observed> kColumns = {
    {1, "pksiteplanid", Variant(5), Variant(0), nullptr, false},
    {2, "fkParentID", Variant(6), Variant(0), "fkParentID_Null", true},
    {3, "fkPropertyID", Variant(7), Variant(0), nullptr, false},
    {4, "fkClientID", Variant(8), Variant(0), nullptr, false},
    {5, "ImageName", Variant("img.png"), Variant(""), nullptr, false},
    {6, "IsActive", Variant(true), Variant(false), nullptr, false},
    {7, "DateActiveChanged", Variant(MakeDate(2001, 2, 3)), Variant(Date{0}), nullptr, false},
    {8, "DateCreated", Variant(MakeDate(2002, 3, 4)), Variant(Date{0}), nullptr, false},
    {9, "PageCount", Variant(3), Variant(0), nullptr, false},
    {10, "crType", Variant("T"), Variant(""), nullptr, false},
    {11, "ImageSize", Variant("800x600"), Variant(""), nullptr, false},
    {12, "PageNumber", Variant(2), Variant(0), nullptr, false},
    {13, "crtypedesc", Variant("Type T"), Variant(""), nullptr, false},
    {14, "ImageMap", Variant("map"), Variant(""), "ImageMap_Null", true},
    {15, "ImageNameBig", Variant("big.png"), Variant(""), nullptr, false},
    {16, "ImageMapBig", Variant("bigmap"), Variant(""), "ImageMapBig_Null", true},
    {17, nullptr, Variant(), Variant(), "ImageMapBigString_Null", true},
    {18, nullptr, Variant(), Variant(), "ImageMapString_Null", true},
    {19, "ClientSiteNumber", Variant("CSN"), Variant(""), "ClientSiteNumber_Null", true},
    {20, "Property", Variant("Main Street"), Variant(""), nullptr, false},
    {21, "fkChildID", Variant(9), Variant(0), nullptr, false},
    {22, "Highlight", Variant("abc "), Variant(""), "Highlight_Null", false},
    {23, "HighlightPrint", Variant("hp "), Variant(""), "HighlightPrint_Null", false},
    {24, "HighlightEmail", Variant("he "), Variant(""), "HighlightEmail_Null", false},
};

// The numbers and texts differ from one another, so a reader that puts a column into the wrong
// member shows up as a wrong value. The two map strings hold 'x' and 'y', which just need to be
// something other than null.
const char* const kFullRow =
    "SELECT 5 AS pkSitePlanID, 6 AS fkParentID, 7 AS fkPropertyID, 8 AS fkClientID, "
    "'img.png' AS ImageName, 1 AS IsActive, '2001-02-03' AS DateActiveChanged, "
    "'2002-03-04' AS DateCreated, 3 AS PageCount, 'T' AS crType, '800x600' AS ImageSize, "
    "2 AS PageNumber, 'Type T' AS crTypeDesc, 'map' AS ImageMap, 'big.png' AS ImageNameBig, "
    "'bigmap' AS ImageMapBig, 'x' AS ImageMapBigString, 'y' AS ImageMapString, "
    "'CSN' AS ClientSiteNumber, 'Main Street' AS Property, 9 AS fkChildID, 'abc' AS Highlight, "
    "'hp' AS HighlightPrint, 'he' AS HighlightEmail";

// The same columns as in kFullRow, present but null. That is a different case from a column the
// recordset lacks, which a reader skips without touching its flag.
std::string NullRow() {
  std::string sql = "SELECT NULL AS pkSitePlanID";
  for (const char* f :
       {"fkParentID",        "fkPropertyID",   "fkClientID",       "ImageName",    "IsActive",
        "DateActiveChanged", "DateCreated",    "PageCount",        "crType",       "ImageSize",
        "PageNumber",        "crTypeDesc",     "ImageMap",         "ImageNameBig", "ImageMapBig",
        "ImageMapBigString", "ImageMapString", "ClientSiteNumber", "Property",     "fkChildID",
        "Highlight",         "HighlightPrint", "HighlightEmail"}) {
    sql += std::string(", NULL AS ") + f;
  }
  return sql;
}

// Both ends are included, and the set passed in is a copy that grows into the result. Range(1, 8,
// {10, 12, 19}) gives 1 to 8 and then 10, 12 and 19.
std::set<int> Range(int from, int to, std::set<int> more = {}) {
  for (int i = from; i <= to; ++i) more.insert(i);
  return more;
}

// What one reader does, in column numbers. The second set is part of the first: a null test
// applies to a column that the reader also takes.
struct ReaderCase {
  const char* name;
  std::set<int> reads;
  std::set<int> null_tests;
};

// ReadRow takes columns 1 to 21, and the highlight texts have a reader of their own. ReadRow2 does
// take the parent key and the client's site number, 2 and 19, but tests neither for null. After it
// their flags are still as they were, and a following save leaves both columns out.
const ReaderCase kReaders[] = {
    {"ReadRow", Range(1, 21), {2, 14, 16, 17, 18, 19}},
    {"ReadRowProperty", Range(1, 14, {19}), {2, 14, 19}},
    {"ReadRow2", Range(1, 8, {10, 12, 19}), {}},
    {"ReadRowHighlight", {1, 5, 22, 23, 24}, {22, 23, 24}},
    {"ReadRowPage", {1}, {}},
};

class SitePlanRecordTest : public SitePlanTest {
 protected:
  // The helpers go by member name, as a page does, so a wrong entry in the class's member table
  // fails here too.
  static Variant Get(cSitePlan& p, const char* property) { return com::GetProperty(p, property); }
  static bool Flag(cSitePlan& p, const char* flag) {
    return automation::ToBoolean(com::GetProperty(p, flag));
  }
  // Calls the reader by its name, which lets one loop run through the whole reader table.
  void Read(cSitePlan& p, const char* reader, const std::string& sql) {
    com::CallMethod(p, reader, {Variant(Rows(sql))});
  }
};

TEST_F(SitePlanRecordTest, ANewPlanHoldsTheSetupValues) {
  cSitePlan p;
  for (const Observed& c : kColumns) {
    SCOPED_TRACE(c.n);
    if (c.property) {
      EXPECT_EQ(Get(p, c.property), c.fresh);
    }
    if (c.flag) {
      EXPECT_EQ(Flag(p, c.flag), c.fresh_flag);
    }
  }
  // The zero date stands for no date and is shown as an empty text.
  EXPECT_EQ(Get(p, "FormatDateActiveChanged"), Variant(""));
  EXPECT_EQ(Get(p, "HighlightString"), Variant(""));
}

TEST_F(SitePlanRecordTest, EachReaderTakesItsColumnsFromAFullRow) {
  for (const ReaderCase& r : kReaders) {
    SCOPED_TRACE(r.name);
    cSitePlan p;
    Read(p, r.name, kFullRow);
    for (const Observed& c : kColumns) {
      SCOPED_TRACE(c.n);
      bool read = r.reads.contains(c.n);
      if (c.property) {
        // A column outside the reader's set must keep its starting value although the row contains
        // it.
        EXPECT_EQ(Get(p, c.property), read ? c.in_row : c.fresh);
      }
      if (c.flag) {
        // The row has no nulls, so a tested flag ends false. An untested one keeps the state of a
        // new plan: after ReadRowPage, for example, fkParentID_Null is still true.
        EXPECT_EQ(Flag(p, c.flag), r.null_tests.contains(c.n) ? false : c.fresh_flag);
      }
    }
  }
}

// A null in the row raises the flag but doesn't touch the value. An object that is reused for a
// second row can therefore show the first row's value beside a flag that says null.
TEST_F(SitePlanRecordTest, EachReaderSetsOnlyItsFlagsFromANullRowAndKeepsTheValues) {
  for (const ReaderCase& r : kReaders) {
    SCOPED_TRACE(r.name);
    cSitePlan p;
    // Two readers are needed to fill the 24 columns, 1 to 21 here and 22 to 24 in the next call.
    // After both, the flags are false, so a flag found true later was set by the reader under
    // test.
    Read(p, "ReadRow", kFullRow);
    Read(p, "ReadRowHighlight", kFullRow);
    Read(p, r.name, NullRow());
    for (const Observed& c : kColumns) {
      SCOPED_TRACE(c.n);
      if (c.property) {
        EXPECT_EQ(Get(p, c.property), c.in_row);
      }
      if (c.flag) {
        EXPECT_EQ(Flag(p, c.flag), r.null_tests.contains(c.n));
      }
    }
  }
}

TEST_F(SitePlanRecordTest, ReadersSkipMissingFieldsAndValuesThatDoNotConvert) {
  cSitePlan p;
  // The key's text is no number and is skipped without an error, and reading goes on with the next
  // column. The key stays 0, which a caller could mistake for a new plan.
  p.ReadRow(Rows("SELECT 'twelve' AS pkSitePlanID, 'x.png' AS ImageName"));
  EXPECT_EQ(p.Key(), 0);
  EXPECT_EQ(p.Value("ImageName"), Variant("x.png"));
  EXPECT_TRUE(p.NullFlag(SitePlanFlag::fkParentID));
  // A recordset at its end changes nothing; a null one neither.
  p.ReadRow(Rows("SELECT 1 AS pkSitePlanID WHERE 1 = 0"));
  p.ReadRow(nullptr);
  EXPECT_EQ(p.Value("ImageName"), Variant("x.png"));
}

// Setup runs before the reader looks for a row. An empty recordset, which otherwise changes
// nothing, thus wipes the values set before the first read after activation.
TEST_F(SitePlanRecordTest, TheFirstReadAfterActivationRunsSetupEvenAtTheEnd) {
  complus::Activity activity;
  auto obj = com::CreateObject("Ziveviza.cSitePlan");
  auto& p = dynamic_cast<cSitePlan&>(*obj);
  // Both this value and the flag below are moved away from their starting state, so that their
  // return to it proves that Setup ran.
  p.Put("ImageName", Variant("before"));
  p.PutNullFlag(SitePlanFlag::fkParentID, false);
  p.ReadRowPage(Rows("SELECT 1 AS pkSitePlanID WHERE 1 = 0"));
  EXPECT_EQ(p.Value("ImageName"), Variant(""));
  EXPECT_TRUE(p.NullFlag(SitePlanFlag::fkParentID));
  EXPECT_TRUE(p.setup_done());
}

// Putting a value and clearing its null flag are two steps for the parent key and the client's
// site number. Until the flag is cleared, the new value can be read but is not saved. The two
// image map setters clear the flag themselves.
TEST_F(SitePlanRecordTest, OnlyTheImageMapSettersClearTheirFlags) {
  cSitePlan p;
  com::PutProperty(p, "fkParentID", 4);
  com::PutProperty(p, "ClientSiteNumber", "A-1");
  EXPECT_TRUE(Flag(p, "fkParentID_Null"));
  EXPECT_TRUE(Flag(p, "ClientSiteNumber_Null"));
  com::PutProperty(p, "ImageMap", "m");
  com::PutProperty(p, "ImageMapBig", "M");
  EXPECT_FALSE(Flag(p, "ImageMap_Null"));
  EXPECT_FALSE(Flag(p, "ImageMapBig_Null"));
  // A flag set true empties a text column; the parent key keeps its number.
  com::PutProperty(p, "fkParentID_Null", false);
  // The flag was cleared just before, so this is a real change from false to true, and still the
  // number 4 remains. The text column below loses its value on the same change.
  com::PutProperty(p, "fkParentID_Null", true);
  EXPECT_EQ(Get(p, "fkParentID"), Variant(4));
  com::PutProperty(p, "ClientSiteNumber_Null", false);
  EXPECT_EQ(Get(p, "ClientSiteNumber"), Variant("A-1"));
  com::PutProperty(p, "ClientSiteNumber_Null", true);
  EXPECT_EQ(Get(p, "ClientSiteNumber"), Variant(""));
  com::PutProperty(p, "ImageMap_Null", true);
  EXPECT_EQ(Get(p, "ImageMap"), Variant(""));
  // Setting the flag it has changes nothing.
  com::PutProperty(p, "ImageMapBig_Null", false);
  EXPECT_EQ(Get(p, "ImageMapBig"), Variant("M"));
}

// The flags listed here have a getter alone. The flags of the parent key, the image maps and the
// client's site number can be written, and they decide what a save sends.
TEST_F(SitePlanRecordTest, ReadOnlyMembersHaveNoSetter) {
  cSitePlan p;
  for (const char* name :
       {"pksiteplanid", "fkChildID", "Property", "ImageNameBig", "PageCount", "ImageMapString_Null",
        "ImageMapBigString_Null", "Highlight_Null", "HighlightPrint_Null", "HighlightEmail_Null",
        "Highlight", "ImageMapString"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Caught([&] { com::PutProperty(p, name, 1); }).number(),
              errors::kObjectDoesNotSupport);
  }
  // The typed call refuses as well, with the same error number as the access by name.
  EXPECT_EQ(Caught([&] { p.PutNullFlag(SitePlanFlag::Highlight, true); }).number(),
            errors::kObjectDoesNotSupport);
  // crtypedesc has a setter, though its value is never saved.
  com::PutProperty(p, "crtypedesc", "Office");
  EXPECT_EQ(Get(p, "crtypedesc"), Variant("Office"));
}

TEST_F(SitePlanRecordTest, FormatDateActiveChangedShowsTheShortDate) {
  cSitePlan p;
  // Automation dates count days from 30 December 1899, so day 2 is 1 January 1900.
  com::PutProperty(p, "DateActiveChanged", Variant(Date{2.0}));
  EXPECT_EQ(Get(p, "FormatDateActiveChanged"), Variant("1/1/1900"));
  // The time of day is dropped, and month and day are written without leading zeros.
  com::PutProperty(p, "DateActiveChanged", Variant(MakeDate(2021, 3, 4, 17, 6, 7)));
  EXPECT_EQ(Get(p, "FormatDateActiveChanged"), Variant("3/4/2021"));
}

// Fixes the order in which the class declares its members. A member that is added, removed or
// moved has to be changed in the expected list too.
TEST_F(SitePlanRecordTest, TheInterfaceStandsInItsOrder) {
  cSitePlan p;
  std::vector<std::string> names;
  for (const com::Member& m : p.GetClassInfo().members()) {
    // A property with a getter and a setter has two entries, and neighbours of the same name count
    // once. DateCreated still appears twice in the list, because PageCount stands between its two
    // halves.
    if (names.empty() || names.back() != m.name) names.push_back(m.name);
  }
  const std::vector<std::string> expected = {"pksiteplanid",
                                             "fkParentID",
                                             "fkChildID",
                                             "fkParentID_Null",
                                             "fkPropertyID",
                                             "fkClientID",
                                             "ImageName",
                                             "crType",
                                             "ImageSize",
                                             "crtypedesc",
                                             "PageNumber",
                                             "ImageMap",
                                             "ImageMap_Null",
                                             "Property",
                                             "ImageMapBig",
                                             "ImageMapBig_Null",
                                             "ImageMapBigString",
                                             "ImageMapBigString_Null",
                                             "Highlight",
                                             "HighlightPrint",
                                             "HighlightEmail",
                                             "HighlightString",
                                             "Highlight_Null",
                                             "HighlightPrint_Null",
                                             "HighlightEmail_Null",
                                             "oSitePlanLinks",
                                             "oSitePlanBigLinks",
                                             "ImageMapString",
                                             "ImageMapString_Null",
                                             "ImageNameBig",
                                             "IsActive",
                                             "DateActiveChanged",
                                             "FormatDateActiveChanged",
                                             "DateCreated",  // its get, then
                                             "PageCount",
                                             "DateCreated",  // its put
                                             "ClientSiteNumber",
                                             "ClientSiteNumber_Null",
                                             "Setup",
                                             "AddParameters",
                                             "Delete",
                                             "DeleteHighlight",
                                             "Load",
                                             "LoadHighlight",
                                             "LoadNextPage",
                                             "LoadPrevPage",
                                             "GetSitePlanLinkDropDown",
                                             "GetSitePlanBigLinkDropDown",
                                             "Save",
                                             "SaveImage",
                                             "SaveEditImage",
                                             "SaveSitePlanWithoutImage",
                                             "SaveHighlight",
                                             "ReadRow",
                                             "ReadRowProperty",
                                             "ReadRowHighlight",
                                             "ReadRowPage",
                                             "ReadRow2",
                                             "ConnKey",
                                             "ConnString"};
  EXPECT_EQ(names, expected);
}

// --- Load, Save, Delete ---------------------------------------------------

class SitePlanSaveTest : public SitePlanTest {
 protected:
  // A save command as Save builds it, for looking at what AddParameters assigns.
  ado::CommandPtr SaveCommand() {
    // No parameter is appended here. They come from the procedure's declaration, so AddParameters
    // looks them up by name and fails on one that the procedure doesn't declare.
    auto cmd = std::make_shared<ado::Command>();
    cmd->ActiveConnection(ConnectionString());
    cmd->CommandType(ado::adCmdStoredProc);
    cmd->CommandText("Q5_SitePlanSave");
    return cmd;
  }
  // Not assigned is different from assigned with null: the first means that the plan sent nothing
  // for the parameter at all.
  static bool Assigned(ado::Command& cmd, const char* name) {
    return cmd.Parameters()[name].IsAssigned();
  }
};

// The null flags work in two ways. The parent key and the client's site number are left out while
// their flag is true, whereas the image maps are sent in any case, with null as their value.
TEST_F(SitePlanSaveTest, ANewPlanAssignsItsColumnsButNotTheFlaggedOnes) {
  cSitePlan p;
  ado::CommandPtr cmd = SaveCommand();
  p.AddParameters(*cmd);
  EXPECT_EQ(cmd->CommandTimeout(), 240);
  auto& params = cmd->Parameters();
  EXPECT_EQ(params["@pkSitePlanID"].Value(), Variant(0));
  EXPECT_EQ(params["@fkPropertyID"].Value(), Variant(0));
  EXPECT_EQ(params["@fkClientID"].Value(), Variant(0));
  EXPECT_EQ(params["@ImageName"].Value(), Variant(""));
  EXPECT_EQ(params["@IsActive"].Value(), Variant(false));
  EXPECT_EQ(params["@DateActiveChanged"].Value(), Variant(Date{0}));
  EXPECT_EQ(params["@DateCreated"].Value(), Variant(Date{0}));
  EXPECT_EQ(params["@crType"].Value(), Variant(""));
  EXPECT_EQ(params["@ImageSize"].Value(), Variant(""));
  EXPECT_EQ(params["@PageNumber"].Value(), Variant(0));
  EXPECT_TRUE(params["@ImageMap"].IsAssigned());
  EXPECT_TRUE(params["@ImageMap"].Value().IsNull());
  EXPECT_TRUE(params["@ImageMapBig"].Value().IsNull());
  EXPECT_FALSE(Assigned(*cmd, "@fkParentID"));
  EXPECT_FALSE(Assigned(*cmd, "@ClientSiteNumber"));
}

// The value alone doesn't decide whether a column is sent; the flag does. The parent key 4 stays
// behind until its flag is cleared, and is held back again once the flag is set.
TEST_F(SitePlanSaveTest, FlaggedColumnsAreSentOnceTheFlagIsCleared) {
  cSitePlan p;
  p.Put("fkParentID", 4);
  p.Put("ClientSiteNumber", Variant("A-1"));
  // This put clears the image map's flag, and yet the save sends null for it. Changing the map in
  // the object doesn't change it in the database by way of Save.
  p.Put("ImageMap", Variant("kept out"));
  {
    ado::CommandPtr cmd = SaveCommand();
    p.AddParameters(*cmd);
    EXPECT_FALSE(Assigned(*cmd, "@fkParentID"));
    EXPECT_FALSE(Assigned(*cmd, "@ClientSiteNumber"));
    EXPECT_TRUE(cmd->Parameters()["@ImageMap"].Value().IsNull());
  }
  p.PutNullFlag(SitePlanFlag::fkParentID, false);
  p.PutNullFlag(SitePlanFlag::ClientSiteNumber, false);
  ado::CommandPtr cmd = SaveCommand();
  p.AddParameters(*cmd);
  EXPECT_EQ(cmd->Parameters()["@fkParentID"].Value(), Variant(4));
  EXPECT_EQ(cmd->Parameters()["@ClientSiteNumber"].Value(), Variant("A-1"));
  // The flag set true again keeps the number but no longer sends it.
  p.PutNullFlag(SitePlanFlag::fkParentID, true);
  // A new command, because the assigned state belongs to the parameters of the command and the
  // previous one already has the parent key.
  ado::CommandPtr again = SaveCommand();
  p.AddParameters(*again);
  EXPECT_FALSE(Assigned(*again, "@fkParentID"));
}

// The save parameters go in this order, the image maps last, after the
// timeout. A procedure that lacks one of them stops AddParameters there, so
// what it assigned before failing is exactly what comes before the missing one.
TEST_F(SitePlanSaveTest, AddParametersAssignsInItsOrder) {
  // If the order in AddParameters changes, this list must follow. The declarations in the
  // procedure may stand in another order, since they are matched by name.
  const std::vector<std::string> order = {
      "@pkSitePlanID", "@fkParentID",        "@fkPropertyID", "@fkClientID", "@ImageName",
      "@IsActive",     "@DateActiveChanged", "@DateCreated",  "@crType",     "@ImageSize",
      "@PageNumber",   "@ClientSiteNumber",  "@ImageMap",     "@ImageMapBig"};
  // The save procedure's declarations, one per parameter.
  std::vector<std::string> declared;
  {
    // Splitting at commas works while no declaration contains one itself. The size check below
    // stops the test if that changes.
    std::stringstream all(
        db().QueryValue("SELECT params FROM sys_procedures WHERE name = 'Q5_SitePlanSave'"));
    for (std::string d; std::getline(all, d, ',');) declared.push_back(d);
  }
  ASSERT_EQ(declared.size(), order.size());
  cSitePlan p;
  // With both flags cleared every parameter is sent.
  p.PutNullFlag(SitePlanFlag::fkParentID, false);
  p.PutNullFlag(SitePlanFlag::ClientSiteNumber, false);
  for (std::size_t missing = 0; missing < order.size(); ++missing) {
    SCOPED_TRACE(order[missing]);
    std::string params;
    for (const std::string& d : declared) {
      // The blank after the name keeps "@ImageMap" from also matching the declaration of
      // "@ImageMapBig".
      if (d.find(order[missing] + " ") != std::string::npos) continue;
      params += (params.empty() ? "" : ",") + d;
    }
    const std::string name = "Q5_SitePlanSaveWithout" + std::to_string(missing);
    // The declarations go into an SQL literal, so quotes inside them have to be doubled. The body
    // is a dummy, because the procedure is never run.
    db().Exec("INSERT INTO sys_procedures (name, params, body) VALUES ('" + name + "', '" +
              core::DoubleQuotes(params) + "', 'SELECT 1')");
    ado::CommandPtr cmd = SaveCommand();
    cmd->CommandText(name);
    EXPECT_NE(Caught([&] { p.AddParameters(*cmd); }).number(), 0);
    // Holds even when the very first parameter is absent, which shows that the timeout is set
    // before the first assignment.
    EXPECT_EQ(cmd->CommandTimeout(), 240);
    std::set<std::string> assigned;
    for (const ado::ParameterPtr& param : cmd->Parameters().items()) {
      if (param->IsAssigned()) assigned.insert(param->Name());
    }
    // The parameters before the gap must be assigned and those after it not. With missing at 2,
    // "@fkPropertyID" is absent and the set is "@pkSitePlanID" and "@fkParentID"; with 0 it is
    // empty.
    EXPECT_EQ(assigned, std::set<std::string>(
                            order.begin(), order.begin() + static_cast<std::ptrdiff_t>(missing)));
  }
}

TEST_F(SitePlanSaveTest, SaveReloadsAndSaveFalseOnlyStoresTheKey) {
  // This row and the type's row below feed the joined columns. They are not part of the plan's own
  // row, so finding them in the object proves that Save read the plan back.
  db().Exec("INSERT INTO Property (pkPropertyID, fkClientID, Property) VALUES (3, 1, 'Dock')");
  db().Exec(
      "INSERT INTO CommonXref (CodeGroup, Code, Decode) VALUES ('SitePlanType', 'T', "
      "'Tenant plan')");
  cSitePlan p;
  p.Put("fkPropertyID", 3);
  p.Put("crType", Variant("T"));
  p.Put("ImageName", Variant("a.png"));
  int key = com::CallMethod(p, "Save").as<std::int32_t>();
  EXPECT_GT(key, 0);
  EXPECT_EQ(p.Key(), key);
  // The reload brought what the database joins and counts.
  EXPECT_EQ(p.Value("Property"), Variant("Dock"));
  EXPECT_EQ(p.Value("crtypedesc"), Variant("Tenant plan"));
  EXPECT_EQ(p.Value("PageCount"), Variant(1));
  EXPECT_TRUE(p.NullFlag(SitePlanFlag::ImageMapString));
  // A save that succeeds lets go of its command; one that fails keeps it.
  EXPECT_EQ(p.command(), nullptr);

  cSitePlan q;
  q.Put("ImageName", Variant("b.png"));
  int second = q.Save(false);
  EXPECT_EQ(q.Key(), second);
  // The joined name is still empty, so nothing was read back.
  EXPECT_EQ(q.Value("Property"), Variant(""));
  EXPECT_EQ(Count("SitePlan"), "2");
}

// A column that the plan does not send keeps its stored value. The image map is sent as null, and
// the stored "<map>" survives that as well, so null does not erase it.
TEST_F(SitePlanSaveTest, SaveUpdatesAndKeepsWhatThePlanDidNotSend) {
  int key = InsertPlan("fkParentID, ClientSiteNumber, ImageMap, ImageName",
                       "7, 'A-1', '<map>', 'old.png'");
  cSitePlan p;
  // The image-name lists read plans with ReadRow2, which leaves the flags set.
  p.ReadRow2(Rows("SELECT pkSitePlanID, fkParentID, ImageName, ClientSiteNumber FROM SitePlan"));
  p.Put("ImageName", Variant("new.png"));
  EXPECT_EQ(p.Save(), key);
  EXPECT_EQ(db().QueryValue("SELECT fkParentID || '|' || ClientSiteNumber || '|' || ImageMap || "
                            "'|' || ImageName FROM SitePlan"),
            "7|A-1|<map>|new.png");
  // Without a cleared flag the put below would change the object and not the row.
  p.PutNullFlag(SitePlanFlag::ClientSiteNumber, false);
  p.Put("ClientSiteNumber", Variant("B-2"));
  p.Save();
  EXPECT_EQ(db().QueryValue("SELECT ClientSiteNumber FROM SitePlan"), "B-2");
}

TEST_F(SitePlanSaveTest, DeletePassesItsKeyUnchangedAndZeroDeletesNothing) {
  int key = InsertPlan("ImageName", "'a.png'");
  SaveLink(key, 1, "1,2,3,4");
  cSitePlan p;
  p.Load(key);
  // The key is required here, unlike in a link's Delete, which falls back to its own key.
  EXPECT_EQ(Caught([&] { com::CallMethod(p, "Delete"); }).number(), errors::kArgumentNotOptional);
  // The plan is loaded, and still 0 is passed on as it is. No plan has that key, so nothing is
  // deleted.
  p.Delete(0);
  EXPECT_EQ(Count("SitePlan"), "1");
  com::CallMethod(p, "Delete", {Variant(key)});
  EXPECT_EQ(Count("SitePlan"), "0");
  // The plan's links go with it, so a caller needs no separate delete for them.
  EXPECT_EQ(Count("SitePlanLink"), "0");
  // The object isn't reset by the delete and still carries the key of a row that is gone.
  EXPECT_EQ(p.Key(), key);
}

// A load that finds no row raises no error and leaves the object as it was. A caller tells it from
// a successful load by looking at the key, which is still 0 here.
TEST_F(SitePlanSaveTest, LoadOfAMissingKeyCopiesNothing) {
  cSitePlan p;
  p.Put("ImageName", Variant("kept"));
  p.Load(999);
  EXPECT_EQ(p.Value("ImageName"), Variant("kept"));
  EXPECT_EQ(p.command(), nullptr);
  EXPECT_EQ(p.recordset(), nullptr);
}

TEST_F(SitePlanSaveTest, AFailedSaveIsReportedAndKeepsTheKeyAndTheTimeout) {
  // The answer is a text and can't become a key, so the save fails after the procedure has run.
  ReplaceProcedure("Q5_SitePlanSave", "SELECT 'no key'");
  cSitePlan p;
  auto e = Caught([&] { p.Save(); });
  EXPECT_EQ(e.number(), automation::errors::kComponentFailure);
  EXPECT_EQ(e.source(), "SitePlan.DoSave");
  EXPECT_EQ(p.Key(), 0);
  // After the failure the command can still be looked at, with the timeout that AddParameters gave
  // it.
  ASSERT_NE(p.command(), nullptr);
  EXPECT_EQ(p.command()->CommandTimeout(), 240);
  ASSERT_EQ(Sink().entries().size(), 1u);
  EXPECT_NE(Sink().entries()[0].text.find("Module    : SitePlan.DoSave"), std::string::npos);
}

// A load doesn't go through AddParameters, so its command has the default of 30 seconds. Like a
// failed save, a failed load keeps its command and reports under its own label.
TEST_F(SitePlanSaveTest, AFailedLoadKeepsTheProvidersTimeout) {
  ReplaceProcedure("Q5_SitePlanLoad", "SELECT * FROM NoSuchTable");
  cSitePlan p;
  EXPECT_EQ(Caught([&] { p.Load(1); }).source(), "SitePlan.Load");
  ASSERT_NE(p.command(), nullptr);
  EXPECT_EQ(p.command()->CommandTimeout(), 30);
}

}  // namespace
}  // namespace zv::siteplans
