// The property groups against the embedded database: date values and the zero
// date of a new group, the command kept after each operation (and released by
// the search by name and by deactivation), the loaders, and the subgroups of a
// group through its child getter.
#include "core/property_group.h"

#include <gtest/gtest.h>

#include "core/client.h"
#include "core/tests/records_testing.h"
#include "platform/automation/conversions.h"
#include "platform/complus/context.h"

namespace zv::core {
namespace {

using automation::Date;
using automation::Error;
using testing::As;
using testing::Caught;
using testing::RecordsTest;
namespace errors = automation::errors;

// Each test starts with one client of its own, whose key is in client_. Stored reads a single
// column of a given group straight from the table.
class PropertyGroupTest : public RecordsTest {
 protected:
  void SetUp() override {
    // The base class has to run first, because InsertClient writes to the database it prepares.
    RecordsTest::SetUp();
    client_ = InsertClient("Acme");
  }
  // The column name goes into the SQL as it is, so an expression works as well. The key picks the
  // row, which lets a test keep several groups.
  std::string Stored(const std::string& column, int key) {
    return db().QueryValue("SELECT " + column +
                           " FROM PropertyGroup WHERE pkPropertyGroupID = " + std::to_string(key));
  }
  int client_ = 0;
};

TEST_F(PropertyGroupTest, ANewGroupIsSavedWithTheZeroDatesAsTheCurrentTime) {
  cPropertyGroup g;
  g.Put("fkClientID", client_);
  g.Put("PropertyGroup", "East");
  auto cmd = SaveCommand(g, "Q5_PropertyGroupSave");
  // The zero date is day 0 of automation dates, 30 December 1899. The object sends it unchanged,
  // and turning it into the current time is left to the save procedure.
  EXPECT_EQ(cmd->Parameters()["@DateCreated"].Value(), Variant(Date{0.0}));
  EXPECT_EQ(cmd->Parameters()["@pkPropertyGroupID"].Value(), Variant(0));
  int key = g.Save();
  EXPECT_EQ(g.Key(), key);
  EXPECT_NE(Stored("DateCreated", key), "NULL");
  // The first four characters are the year. Had the zero date been stored as it was sent, they
  // would read "1899".
  EXPECT_NE(Stored("DateCreated", key).substr(0, 4), "1899");
  // The reload read the stored dates back as date values.
  EXPECT_TRUE(g.Value("DateCreated").holds<Date>());
  // The value was the zero date before the save, so a different one can only have come from the
  // row read back.
  EXPECT_NE(g.Value("DateCreated"), Variant(Date{0.0}));
  EXPECT_EQ(g.Value("PropertyGroup"), Variant("East"));
  // The command of the reload stays held; the recordset is gone.
  EXPECT_NE(g.command(), nullptr);
  EXPECT_EQ(g.recordset(), nullptr);
}

TEST_F(PropertyGroupTest, SaveWithoutReloadStoresOnlyTheKey) {
  cPropertyGroup g;
  g.Put("PropertyGroup", "East");
  // With false, the save does not read the row back. The object learns its key, but its dates stay
  // at zero.
  int key = g.Save(false);
  EXPECT_EQ(g.Key(), key);
  EXPECT_EQ(g.Value("DateCreated"), Variant(Date{0.0}));
  EXPECT_NE(g.command(), nullptr);
}

TEST_F(PropertyGroupTest, AnUpdateStoresSetDatesAndKeepsStoredOnesForTheZeroDate) {
  // The group is inserted directly with a known creation date, which the next check pins down.
  int key = InsertGroup(client_, "East");
  cPropertyGroup g;
  g.Load(key);
  EXPECT_EQ(g.Value("DateCreated"), Variant(Date{43832.0}));  // 2 January 2020
  // Zero means "not set" to the procedure, so the stored creation date must stay as it is.
  g.Put("DateCreated", Date{0.0});
  // Day 43835 is three days after the 43832 loaded above, so 5 January 2020, and the half day is
  // noon: stored as "2020-01-05 12:00:00".
  g.Put("DateChanged", Date{43835.5});
  g.Put("PropertyGroup", "East Side");
  // The same key coming back shows that the row was updated and no second one inserted.
  EXPECT_EQ(g.Save(), key);
  EXPECT_EQ(Stored("DateCreated", key), "2020-01-02 00:00:00");
  EXPECT_EQ(Stored("DateChanged", key), "2020-01-05 12:00:00");
  EXPECT_EQ(Stored("PropertyGroup", key), "East Side");
}

TEST_F(PropertyGroupTest, LoadOfAMissingKeyChangesNothingAndKeepsTheCommand) {
  cPropertyGroup g;
  // No group is inserted in this test, so the procedure returns no row. That is not an error: the
  // object keeps its starting values.
  EXPECT_NO_THROW(g.Load(999));
  EXPECT_EQ(g.Key(), 0);
  EXPECT_EQ(g.Value("PropertyGroup"), Variant(""));
  EXPECT_EQ(g.Value("DateChanged"), Variant(Date{0.0}));
  // This second reference keeps the first command alive. Without it the next command could be
  // created at the same address, and the comparison below could not tell the two apart.
  const ado::CommandPtr held = g.command();
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->CommandText(), "Q5_PropertyGroupLoad");
  // The next operation replaces it.
  g.Delete();
  EXPECT_NE(g.command(), held);
  // Delete ran its procedure although the key is still 0, since the load found nothing.
  EXPECT_EQ(g.command()->CommandText(), "Q5_PropertyGroupDelete");
}

TEST_F(PropertyGroupTest, DeactivationReleasesTheHeldCommand) {
  // Declared before the object, the activity is also destroyed after it.
  complus::Activity activity;
  ObjectPtr o = com::CreateObject("Ziveviza.cPropertyGroup");
  auto& g = As<cPropertyGroup>(o);
  // The key need not exist: the command is held after a load that finds no row as well.
  g.Load(1);
  EXPECT_NE(g.command(), nullptr);
  // The object is still referenced by the test, so the command goes because of the deactivation
  // and not because the object ends.
  g.ObjectControl_Deactivate();
  EXPECT_EQ(g.command(), nullptr);
}

TEST_F(PropertyGroupTest, DeleteRemovesTheGroupAndItsSubgroupsAndUngroupsItsProperties) {
  // Two groups, each with a subgroup and a property, so that the first delete can be seen to leave
  // the other group alone.
  int east = InsertGroup(client_, "East");
  int west = InsertGroup(client_, "West");
  int mall = InsertSubGroup(east, "Mall");
  InsertSubGroup(west, "Strip");
  InsertProperty(client_, "North", east, mall);
  InsertProperty(client_, "South", west);
  cPropertyGroup g;
  g.Load(east);
  // Called without a key, Delete uses the one that was loaded.
  g.Delete();
  // group_concat joins the names of whatever rows are left, so "West" alone shows both that East
  // is gone and that nothing else is.
  EXPECT_EQ(db().QueryValue("SELECT group_concat(PropertyGroup) FROM PropertyGroup"), "West");
  EXPECT_EQ(db().QueryValue("SELECT group_concat(PropertySubGroup) FROM PropertySubGroup"),
            "Strip");
  // In SQL, joining text with a null gives null, so each column is turned into a word first. The
  // property itself stays, with both of its links cleared.
  EXPECT_EQ(db().QueryValue("SELECT coalesce(fkPropertyGroupID, 'null') || '|' || "
                            "coalesce(fkPropertySubGroupID, 'null') FROM Property "
                            "WHERE Property = 'North'"),
            "null|null");
  // Here the key comes from the argument, not from the object, which had loaded the other group.
  g.Delete(west);
  EXPECT_EQ(db().QueryValue("SELECT count(*) FROM PropertyGroup"), "0");
}

TEST_F(PropertyGroupTest, FailuresReportWithTheirLabelsAndKeepTheCommand) {
  // With these bodies the procedures fail when run. The two loaders with a condition are not in
  // the list, because they raise their errors without a label.
  for (const char* proc : {"Q5_PropertyGroupLoad", "Q5_PropertyGroupDelete", "Q5_PropertyGroupSave",
                           "Q5_PropertyGroupsLoad"}) {
    ReplaceProcedure(proc, "SELECT * FROM NoSuchTable;");
  }
  cPropertyGroup g;
  cPropertyGroups list;
  // The object is part of the case because the calls run on two different ones, and the held
  // command has to be looked for on the right one.
  struct Case {
    std::function<void()> call;
    const char* label;
    BusinessObject* object;
  };
  // The calls capture the group and the list by reference, so both are declared before this table
  // and outlive it.
  const Case cases[] = {
      {[&] { g.Load(1); }, "PropertyGroup.Load", &g},
      {[&] { g.Delete(); }, "PropertyGroup.Delete", &g},
      {[&] { g.Save(); }, "PropertyGroup.DoSave", &g},
      {[&] { list.Load(); }, "PropertyGroups.Load", &list},
  };
  for (const Case& c : cases) {
    Error e = Caught(c.call);
    EXPECT_EQ(e.number(), errors::kComponentFailure) << c.label;
    EXPECT_EQ(e.source(), c.label);
    EXPECT_NE(c.object->command(), nullptr) << c.label;
  }
  // Four calls, four log entries: none of the failures is logged twice.
  EXPECT_EQ(Sink().entries().size(), 4u);
}

TEST_F(PropertyGroupTest, TheLoadersListGroupsAndKeepOrReleaseTheirCommand) {
  // The names differ in case on purpose. Sorted without regard to case they come as east, East,
  // West; a plain byte order would give East, West, east.
  int other = InsertClient("Other");
  InsertGroup(client_, "West");
  InsertGroup(client_, "east");
  InsertGroup(other, "East");
  struct Case {
    const char* loader;
    std::vector<Variant> args;
    const char* procedure;
    const char* names;
    // Whether the list still holds its command after loading. Only the search by name lets go of
    // it.
    bool keeps_command;
  };
  // "EAST" finds "East", so the search ignores case. The client's key is passed as text, and it
  // keeps out the "east" of the first client.
  const Case cases[] = {
      {"Load", {}, "Q5_PropertyGroupsLoad", "east,East,West", true},
      {"LoadByfkClientID",
       {Variant(client_)},
       "Q5_PropertyGroupsLoadByfkClientID",
       "east,West",
       true},
      {"LoadByPropertyGroupClientID",
       {Variant("EAST"), Variant(std::to_string(other))},
       "Q5_PropertyGroupsLoadByPropertyGroupClientID",
       "East",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loader);
    // A new list for each case, so that a command left by one loader cannot be taken for that of
    // the next.
    ObjectPtr list = com::CreateObject("Ziveviza.cPropertyGroups");
    auto commands = Traced([&] { com::CallMethod(*list, c.loader, c.args); });
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].text, c.procedure);
    std::string names;
    // The names are joined in the order of enumeration, so the comparison checks the sorting along
    // with the contents.
    com::ForEach(*list, [&](const Variant& item) {
      if (!names.empty()) names += ",";
      names += automation::ToText(com::GetProperty(*com::ToObject(item), "PropertyGroup"));
    });
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(As<EntityCollection>(list).command() != nullptr, c.keeps_command);
    // Whatever happens to the command, the recordset is released after loading.
    EXPECT_EQ(As<EntityCollection>(list).recordset(), nullptr);
  }
}

TEST_F(PropertyGroupTest, TheSearchByNameSendsBothTextsAsTheyAre) {
  cPropertyGroups list;
  // This leaves a command of another procedure on the list. The parameters checked below therefore
  // belong to the one the search put in its place.
  list.RunLoader("LoadByfkClientID", {Variant(client_)});
  // An empty client text is no key: the raw error, the list empty, the command
  // held with both parameters assigned as empty text.
  Error e = Caught([&] { list.LoadByPropertyGroupClientID("", ""); });
  EXPECT_EQ(e.number(), errors::kTypeMismatch);
  EXPECT_EQ(list.Count(), 0);
  ASSERT_NE(list.command(), nullptr);
  // Both being assigned shows that the failure came after the parameters were filled in.
  for (const char* name : {"@PropertyGroup", "@ClientID"}) {
    EXPECT_TRUE(list.command()->Parameters()[name].IsAssigned()) << name;
    EXPECT_EQ(list.command()->Parameters()[name].Value(), Variant("")) << name;
  }
  // This search has no handler that reports, so the error reaches the caller without a log entry.
  EXPECT_TRUE(Sink().entries().empty());
}

TEST_F(PropertyGroupTest, AFailingLoaderLeavesTheListEmptyAndRaisesTheRawError) {
  InsertGroup(client_, "East");
  cPropertyGroups list;
  // The list is filled first, so that a count of 0 after the failure shows the old items were
  // dropped.
  list.Load();
  ASSERT_EQ(list.Count(), 1);
  ReplaceProcedure("Q5_PropertyGroupsLoadByfkClientID", "SELECT * FROM NoSuchTable;");
  Error e = Caught([&] { list.RunLoader("LoadByfkClientID", {Variant(client_)}); });
  // The component failure number is the mark of HandleError. Any other number means the error came
  // through unwrapped.
  EXPECT_NE(e.number(), errors::kComponentFailure);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(Sink().entries().empty());
}

TEST_F(PropertyGroupTest, EveryReadOfTheSubgroupsGivesANewLoadedCollection) {
  int east = InsertGroup(client_, "East");
  InsertSubGroup(east, "Mall");
  ObjectPtr g = com::CreateObject("Ziveviza.cPropertyGroup");
  // The key is set on the group before its getter is read, since the getter passes it on: the
  // collection has the same one below.
  com::PutProperty(*g, "ConnKey", "");
  com::CallMethod(*g, "Load", {Variant(east)});
  ObjectPtr first = com::ToObject(com::GetProperty(*g, "oPropertySubGroups"));
  EXPECT_EQ(com::GetProperty(*first, "Count"), Variant(1));
  EXPECT_EQ(com::GetProperty(*first, "ConnKey"), Variant(""));
  // The new subgroup goes in between the two reads. The second read finds it, while the first
  // collection still counts 1: a collection is a picture of the moment it was loaded.
  InsertSubGroup(east, "Strip");
  ObjectPtr second = com::ToObject(com::GetProperty(*g, "oPropertySubGroups"));
  // The first collection is still held here, so differing pointers really mean two objects.
  EXPECT_NE(first, second);
  EXPECT_EQ(com::GetProperty(*second, "Count"), Variant(2));
  EXPECT_EQ(com::GetProperty(*first, "Count"), Variant(1));
}

TEST_F(PropertyGroupTest, TheClientsGroupsComeThroughItsGetter) {
  // West goes in before East, so finding East first shows the sorting. The group of the other
  // client must not be counted.
  InsertGroup(client_, "West");
  InsertGroup(client_, "East");
  InsertGroup(InsertClient("Other"), "Foreign");
  cClient c;
  c.Load(client_);
  ObjectPtr groups = com::ToObject(com::GetProperty(c, "oPropertyGroups"));
  ASSERT_EQ(com::GetProperty(*groups, "Count"), Variant(2));
  EXPECT_EQ(com::GetProperty(*com::ToObject(com::GetProperty(*groups, "Item", {Variant(1)})),
                             "PropertyGroup"),
            Variant("East"));
}

TEST_F(PropertyGroupTest, TheDispatchInterfacesListTheMembersInTheClassOrder) {
  cPropertyGroup g;
  // The comparison covers the order as well as the names. The child getter stands after the
  // columns and before Setup.
  EXPECT_EQ(MemberNames(g), (std::vector<std::string>{
                                "pkPropertyGroupID", "fkClientID", "PropertyGroup", "DateChanged",
                                "DateCreated", "oPropertySubGroups", "Setup", "AddParameters",
                                "Delete", "Load", "Save", "ReadRow", "ConnKey", "ConnString"}));
  cPropertyGroups list;
  // NewEnum and ReadRows come after the loaders, and the connection members close the list.
  EXPECT_EQ(MemberNames(list),
            (std::vector<std::string>{"Item", "Remove", "Count", "Load", "LoadByfkClientID",
                                      "LoadByPropertyGroupClientID", "NewEnum", "ReadRows",
                                      "ConnKey", "ConnString"}));
  // The key can be read by name but not put: it changes only through loading and saving.
  EXPECT_EQ(Caught([&] { com::PutProperty(g, "pkPropertyGroupID", 5); }).number(),
            errors::kObjectDoesNotSupport);
}

}  // namespace
}  // namespace zv::core
