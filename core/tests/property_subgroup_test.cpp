// The property subgroups against the embedded database: the lower-case key,
// the two joined columns that are read but never saved, the kept commands, the
// loaders, the XML drop-down over its exact SQL text, and the properties of a
// subgroup through its child getter.
#include "core/property_subgroup.h"

#include <gtest/gtest.h>

#include "core/client.h"
#include "core/tests/records_testing.h"
#include "platform/automation/conversions.h"

namespace zv::core {
namespace {

using automation::Date;
using automation::Error;
using testing::As;
using testing::Caught;
using testing::RecordsTest;
namespace errors = automation::errors;

// Each test starts with two clients. The first has the groups East and West, the second has
// Foreign, and each group has at least one subgroup. This lets a test tell a filter by client from
// one by group.
class PropertySubGroupTest : public RecordsTest {
 protected:
  void SetUp() override {
    // The base class comes first: the inserts below need the database it sets up.
    RecordsTest::SetUp();
    client_ = InsertClient("Acme");
    other_ = InsertClient("Other");
    east_ = InsertGroup(client_, "East");
    west_ = InsertGroup(client_, "West");
    foreign_ = InsertGroup(other_, "Foreign");
    // Strip goes in before Mall, so that an answer in name order differs from one in key order.
    strip_ = InsertSubGroup(east_, "Strip");
    mall_ = InsertSubGroup(east_, "Mall");
    InsertSubGroup(west_, "Corner");
    InsertSubGroup(foreign_, "Abroad");
  }
  // Joins the subgroup names in the order of enumeration, which lets one comparison check contents
  // and sorting. An empty list gives empty text.
  static std::string Names(com::Object& list) {
    std::string names;
    com::ForEach(list, [&](const Variant& item) {
      if (!names.empty()) names += ",";
      names += automation::ToText(com::GetProperty(*com::ToObject(item), "PropertySubGroup"));
    });
    return names;
  }
  int client_ = 0, other_ = 0, east_ = 0, west_ = 0, foreign_ = 0, strip_ = 0, mall_ = 0;
};

TEST_F(PropertySubGroupTest, LoadReadsTheGroupsNameAndClient) {
  ObjectPtr o = com::CreateObject("Ziveviza.cPropertySubGroup");
  com::CallMethod(*o, "Load", {Variant(mall_)});
  // The class spells this member in lower case throughout, unlike the other keys.
  EXPECT_EQ(com::GetProperty(*o, "pkpropertysubgroupid"), Variant(mall_));
  EXPECT_EQ(com::GetProperty(*o, "PropertySubGroup"), Variant("Mall"));
  // The name and the client belong to the group's row; the load procedure joins them in. The
  // subgroup itself stores only the key of its group.
  EXPECT_EQ(com::GetProperty(*o, "PropertyGroup"), Variant("East"));
  EXPECT_EQ(com::GetProperty(*o, "fkClientID"), Variant(client_));
  // The client follows from the group, so it can be read here but not put.
  EXPECT_EQ(Caught([&] { com::PutProperty(*o, "fkClientID", 5); }).number(),
            errors::kObjectDoesNotSupport);
  // The command stays held after the load.
  EXPECT_NE(As(o).command(), nullptr);
  EXPECT_EQ(As(o).recordset(), nullptr);
}

TEST_F(PropertySubGroupTest, LoadOfAMissingKeyChangesNothing) {
  cPropertySubGroup s;
  // A key without a row is not an error, and the values of a new object stay in place.
  EXPECT_NO_THROW(s.Load(999));
  EXPECT_EQ(s.Key(), 0);
  EXPECT_EQ(s.Value("fkClientID"), Variant(0));
  EXPECT_EQ(s.Value("DateCreated"), Variant(Date{0.0}));
}

TEST_F(PropertySubGroupTest, TheGroupNamePutIsNeverSavedAndTheReloadFillsTheJoinedColumns) {
  cPropertySubGroup s;
  s.Put("fkPropertyGroupID", west_);
  s.Put("PropertySubGroup", "Plaza");
  // Unlike the client, the group's name can be put. It changes the object only, and the checks
  // below show that it reaches no table.
  s.Put("PropertyGroup", "Renamed");
  // Save(false) only stores the key: the joined columns stay as they were.
  int key = s.Save(false);
  EXPECT_EQ(s.Key(), key);
  EXPECT_EQ(s.Value("fkClientID"), Variant(0));
  // The name is read from the group's own table, where "Renamed" would appear if the save had
  // passed it on.
  EXPECT_EQ(db().QueryValue("SELECT PropertyGroup FROM PropertyGroup WHERE pkPropertyGroupID = " +
                            std::to_string(west_)),
            "West");
  // Save() reloads: the name and the client of the group come back.
  EXPECT_EQ(s.Save(), key);
  // The reload overwrote the "Renamed" put above with the name the group really has.
  EXPECT_EQ(s.Value("PropertyGroup"), Variant("West"));
  // This was 0 after Save(false): the client is known only once the row has been read with its
  // group.
  EXPECT_EQ(s.Value("fkClientID"), Variant(client_));
  EXPECT_NE(s.Value("DateCreated"), Variant(Date{0.0}));
  EXPECT_NE(s.command(), nullptr);
}

TEST_F(PropertySubGroupTest, DeleteLeavesTheSubgroupsPropertiesInTheGroup) {
  // The property points to both the group and the subgroup, so the test can show which of the two
  // links is cleared.
  int north = InsertProperty(client_, "North", east_, mall_);
  cPropertySubGroup s;
  s.Load(mall_);
  s.Delete();
  EXPECT_EQ(db().QueryValue("SELECT count(*) FROM PropertySubGroup WHERE pkPropertySubGroupID = " +
                            std::to_string(mall_)),
            "0");
  // The expected text is the key of East, then "null": the property loses its subgroup but stays
  // in its group. The coalesce is needed because joining with a null would make the whole result
  // null.
  EXPECT_EQ(db().QueryValue("SELECT fkPropertyGroupID || '|' || coalesce(fkPropertySubGroupID, "
                            "'null') FROM Property WHERE pkPropertyID = " +
                            std::to_string(north)),
            std::to_string(east_) + "|null");
  // The command held is now that of the delete; it took the place of the one from the load.
  EXPECT_EQ(s.command()->CommandText(), "Q5_PropertySubGroupDelete");
}

TEST_F(PropertySubGroupTest, FailuresReportWithTheirLabels) {
  // The procedures are replaced by ones that fail when run. Load, Delete, Save and the plain list
  // Load are the calls whose errors carry a label.
  for (const char* proc : {"Q5_PropertySubGroupLoad", "Q5_PropertySubGroupDelete",
                           "Q5_PropertySubGroupSave", "Q5_PropertySubGroupsLoad"}) {
    ReplaceProcedure(proc, "SELECT * FROM NoSuchTable;");
  }
  cPropertySubGroup s;
  cPropertySubGroups list;
  struct Case {
    std::function<void()> call;
    const char* label;
  };
  // A failing Save is reported as "DoSave", the step that runs the procedure.
  const Case cases[] = {
      {[&] { s.Load(1); }, "PropertySubGroup.Load"},
      {[&] { s.Delete(); }, "PropertySubGroup.Delete"},
      {[&] { s.Save(); }, "PropertySubGroup.DoSave"},
      {[&] { list.Load(); }, "PropertySubGroups.Load"},
  };
  for (const Case& c : cases) {
    Error e = Caught(c.call);
    EXPECT_EQ(e.number(), errors::kComponentFailure) << c.label;
    EXPECT_EQ(e.source(), c.label);
  }
  // One log entry for each of the four calls.
  EXPECT_EQ(Sink().entries().size(), 4u);
}

TEST_F(PropertySubGroupTest, TheLoadersListSubgroupsAndKeepTheirCommand) {
  struct Case {
    const char* loader;
    std::vector<Variant> args;
    const char* procedure;
    const char* names;
  };
  // The full list is sorted by the name of the group and then by its own: East gives Mall and
  // Strip, Foreign gives Abroad, West gives Corner. By group key, Corner would come before Abroad,
  // since West was inserted before Foreign.
  const Case cases[] = {
      {"Load", {}, "Q5_PropertySubGroupsLoad", "Mall,Strip,Abroad,Corner"},
      {"LoadByfkPropertyGroupID",
       {Variant(east_)},
       "Q5_PropertySubGroupsLoadByfkPropertyGroupID",
       "Mall,Strip"},
      {"LoadByfkClientID",
       {Variant(client_)},
       "Q5_PropertySubGroupsLoadByfkClientID",
       "Mall,Strip,Corner"},
      {"LoadByfkClientIDfkPropertyGroupIDProc",
       {Variant(client_), Variant(west_)},
       "Q5_PropertySubGroupsLoadByfkClientIDfkPropertyGroupID",
       "Corner"},
      // The group of another client gives nothing.
      {"LoadByfkClientIDfkPropertyGroupIDProc",
       {Variant(client_), Variant(foreign_)},
       "Q5_PropertySubGroupsLoadByfkClientIDfkPropertyGroupID",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loader);
    // A new list for each case, so that the command found afterwards is the one of this loader.
    ObjectPtr list = com::CreateObject("Ziveviza.cPropertySubGroups");
    auto commands = Traced([&] { com::CallMethod(*list, c.loader, c.args); });
    // One command for each list: the joined columns arrive with the rows and need no further query
    // for each item.
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].text, c.procedure);
    EXPECT_EQ(Names(*list), c.names);
    EXPECT_NE(As<EntityCollection>(list).command(), nullptr);
    EXPECT_EQ(As<EntityCollection>(list).recordset(), nullptr);
  }
  // Each item carries the joined columns.
  cPropertySubGroups list;
  list.RunLoader("LoadByfkClientID", {Variant(client_)});
  // The third of Mall, Strip, Corner is Corner, which is in West. The list keeps the item alive
  // while the reference is used, and the cast throws if the item is of another class.
  auto& item = dynamic_cast<cPropertySubGroup&>(*list.ItemObject(3));
  EXPECT_EQ(item.Value("PropertyGroup"), Variant("West"));
  EXPECT_EQ(item.Value("fkClientID"), Variant(client_));
}

TEST_F(PropertySubGroupTest, TheDropDownSqlJoinsThePiecesAndTheNumbersOnly) {
  // The text is compared letter by letter because it is sent to the database as it stands. The
  // first number is the client, the second the group, and the two numbers are the only parts that
  // vary.
  EXPECT_EQ(SubGroupDropDownSql(7, 12),
            "SET NOCOUNT ON; SELECT dropdown.pkPropertySubGroupID as Value, "
            "dropdown.PropertySubGroup as OptionValue FROM PropertySubGroup as dropdown INNER JOIN "
            "PropertyGroup ON dropdown.fkPropertyGroupID = PropertyGroup.pkPropertyGroupID Where "
            "PropertyGroup.fkClientID = 7 And PropertyGroup.pkPropertyGroupID = 12 ORDER BY "
            "OptionValue FOR XML AUTO; SET NOCOUNT OFF; ");
  // The smallest int is written as a subtraction because 2147483648 does not fit an int, and the
  // minus sign is applied only after the literal is read. Both signs must come through in the
  // text.
  const Text negative = SubGroupDropDownSql(-3, -2147483647 - 1);
  EXPECT_NE(negative.find("fkClientID = -3 And"), std::string::npos);
  EXPECT_NE(negative.find("pkPropertyGroupID = -2147483648 ORDER"), std::string::npos);
}

TEST_F(PropertySubGroupTest, TheDropDownAnswersXmlEmptiesTheListAndReleasesItsCommand) {
  cPropertySubGroups list;
  // Three subgroups are loaded first, so that the empty list below is the work of the drop-down.
  list.RunLoader("LoadByfkClientID", {Variant(client_)});
  ASSERT_EQ(list.Count(), 3);
  Text xml;
  auto commands = Traced([&] { xml = list.LoadByfkClientIDfkPropertyGroupID(client_, east_); });
  // One element for each subgroup, sorted by name: Mall comes first although its key is the higher
  // one. An outer xml element encloses the rows.
  EXPECT_EQ(xml, "<xml><dropdown Value=\"" + std::to_string(mall_) +
                     "\" OptionValue=\"Mall\"/><dropdown Value=\"" + std::to_string(strip_) +
                     "\" OptionValue=\"Strip\"/></xml>");
  ASSERT_EQ(commands.size(), 1u);
  // The drop-down is sent as SQL text, not as a stored procedure like the loaders.
  EXPECT_EQ(commands[0].type, "Text");
  EXPECT_EQ(commands[0].text, SubGroupDropDownSql(client_, east_));
  // The rows go into the returned text and not into the list, which is left empty.
  EXPECT_EQ(list.Count(), 0);
  // On success the command is released, unlike with the loaders, which keep theirs.
  EXPECT_EQ(list.command(), nullptr);
  // Another client's group, or a group without subgroups: nothing.
  EXPECT_EQ(list.LoadByfkClientIDfkPropertyGroupID(client_, foreign_), "<xml></xml>");
  int empty = InsertGroup(client_, "Empty");
  // The same method called by name gives the same text, wrapped in a Variant.
  EXPECT_EQ(com::CallMethod(list, "LoadByfkClientIDfkPropertyGroupID",
                            {Variant(client_), Variant(empty)}),
            Variant("<xml></xml>"));
}

TEST_F(PropertySubGroupTest, AFailingDropDownRaisesTheRawErrorAndKeepsItsCommand) {
  cPropertySubGroups list;
  list.RunLoader("LoadByfkClientID", {Variant(client_)});
  // There is no procedure to replace here, as the drop-down sends its own SQL. Removing the table
  // it reads makes it fail.
  db().Exec("DROP TABLE PropertySubGroup");
  Error e = Caught([&] { list.LoadByfkClientIDfkPropertyGroupID(client_, east_); });
  EXPECT_NE(e.number(), errors::kComponentFailure);
  // The list held the client's subgroups before the call, and the failure does not bring them
  // back.
  EXPECT_EQ(list.Count(), 0);
  ASSERT_NE(list.command(), nullptr);
  // The loader above also left a command, but that one called a procedure. The text type shows
  // that the one held now is the drop-down's own.
  EXPECT_EQ(list.command()->CommandType(), ado::adCmdText);
  EXPECT_TRUE(Sink().entries().empty());
}

TEST_F(PropertySubGroupTest, EveryReadOfThePropertiesGivesANewLoadedCollection) {
  // Each property is in a different subgroup of the same group, so a filter by group alone would
  // count 2.
  InsertProperty(client_, "North", east_, mall_);
  InsertProperty(client_, "South", east_, strip_);
  ObjectPtr s = com::CreateObject("Ziveviza.cPropertySubGroup");
  com::CallMethod(*s, "Load", {Variant(mall_)});
  ObjectPtr first = com::ToObject(com::GetProperty(*s, "oPropertys"));
  ASSERT_EQ(com::GetProperty(*first, "Count"), Variant(1));
  EXPECT_EQ(
      com::GetProperty(*com::ToObject(com::GetProperty(*first, "Item", {Variant(1)})), "Property"),
      Variant("North"));
  ObjectPtr second = com::ToObject(com::GetProperty(*s, "oPropertys"));
  // The first collection is still referenced, so the second cannot merely have taken over its
  // address.
  EXPECT_NE(first, second);
}

TEST_F(PropertySubGroupTest, TheClientsSubgroupsComeThroughItsGetter) {
  cClient c;
  c.Load(client_);
  ObjectPtr subs = com::ToObject(com::GetProperty(c, "oPropertySubGroups"));
  // The answer covers both groups of the client, sorted by group name, and leaves out the Abroad
  // of the other client.
  EXPECT_EQ(Names(*subs), "Mall,Strip,Corner");
}

TEST_F(PropertySubGroupTest, TheDispatchInterfacesListTheMembersInTheClassOrder) {
  cPropertySubGroup s;
  // The two joined columns are listed among the stored ones, and the key keeps its lower-case
  // spelling.
  EXPECT_EQ(MemberNames(s),
            (std::vector<std::string>{
                "pkpropertysubgroupid", "fkPropertyGroupID", "fkClientID", "PropertySubGroup",
                "PropertyGroup", "DateChanged", "DateCreated", "oPropertys", "Setup",
                "AddParameters", "Delete", "Load", "Save", "ReadRow", "ConnKey", "ConnString"}));
  cPropertySubGroups list;
  // The two names that differ only by "Proc" are separate members: the one with the ending fills
  // the list through a procedure, the one without it answers XML text.
  EXPECT_EQ(MemberNames(list),
            (std::vector<std::string>{"Item", "Remove", "Count", "Load", "LoadByfkPropertyGroupID",
                                      "LoadByfkClientID", "LoadByfkClientIDfkPropertyGroupIDProc",
                                      "LoadByfkClientIDfkPropertyGroupID", "NewEnum", "ReadRows",
                                      "ConnKey", "ConnString"}));
}

}  // namespace
}  // namespace zv::core
