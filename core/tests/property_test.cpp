// The property record and the property collection against the embedded
// database: the address fragment, the group keys saved as null, the joined
// names, inactivation, the lists, the open-recordset drop-down and the XML
// drop-downs, and the page that lists a client's properties by group and
// subgroup through the child getters.
#include "core/property.h"

#include <gtest/gtest.h>

#include "core/tests/records_testing.h"
#include "platform/automation/conversions.h"

namespace zv::core {
namespace {

using automation::Error;
using testing::As;
using testing::Caught;
using testing::RecordsTest;
namespace errors = automation::errors;

// Each test starts from the RecordsTest fixture, fills the database through insert helpers or
// Save, then drives a record or a collection either directly in C++ or late-bound through the com
// helpers. What happened is checked from three sides: the object's fields and flags, the commands
// recorded by Traced, and SQL sent straight to the database. Failures are caught as errors and
// compared with the entries in the sink. The tests of the collection and of the page share a
// second fixture with fixed rows, so their expected names and counts depend on those rows and on
// the order of their insertion.
class PropertyTest : public RecordsTest {};

// ---------------------------------------------------------------------------
// cProperty

TEST_F(PropertyTest, FormatAddressJoinsTheLinesAndEscapesTheirText) {
  struct Case {
    const char *address1, *address2, *city, *state, *postal_code, *expected;
  };
  // The odd-looking results are part of the contract. A state is followed by its space even when
  // nothing comes after it, giving "IL " with the blank at the end. A postal code with neither
  // city nor state gets no break before it, so "12 Main St" and "62701" run together as "12 Main
  // St62701". A break appears between two filled lines, never after the last one. Escaping touches
  // the field texts while the joining <br> stays markup.
  const Case cases[] = {
      {"12 Main St", "Suite 5", "Springfield", "IL", "62701",
       "12 Main St<br>Suite 5<br>Springfield, IL 62701"},
      {"", "", "Springfield", "", "62701", "Springfield 62701"},
      {"", "", "", "IL", "", "IL "},
      {"12 Main St", "", "", "", "", "12 Main St"},
      {"", "Suite 5", "", "", "", "Suite 5"},
      {"12 Main St", "", "", "", "62701", "12 Main St62701"},
      {"", "", "", "", "", ""},
      {"Smith & Sons <HQ>", "\"Annex\"", "", "", "",
       "Smith &amp; Sons &lt;HQ&gt;<br>&quot;Annex&quot;"},
  };
  for (const Case& c : cases) {
    cProperty p;
    p.Put("Address1", c.address1);
    p.Put("Address2", c.address2);
    p.Put("City", c.city);
    p.Put("State", c.state);
    p.Put("PostalCode", c.postal_code);
    p.Put("Country", "USA");  // never shown
    EXPECT_EQ(p.FormatAddress(), c.expected) << c.address1 << "|" << c.city << "|" << c.state;
  }
}

// The same three checks run for each date getter, and their order matters: the error for a date
// that was never put can be seen only before the first Put on that getter.
TEST_F(PropertyTest, FormatDatesShowNothingForMidnightAndTheEmptyText) {
  cProperty p;
  for (const char* getter : {"DateActiveChanged", "DateChanged", "DateCreated"}) {
    SCOPED_TRACE(getter);
    // Nothing has been put yet, so formatting raises a type mismatch instead of returning an empty
    // text. A caller must load, save or set the date first.
    EXPECT_EQ(Caught([&] { p.FormatDate(getter); }).number(), errors::kTypeMismatch);
    for (const char* empty : {"", "12:00:00 AM"}) {
      p.Put(getter, empty);
      EXPECT_EQ(p.FormatDate(getter), "");
    }
    p.Put(getter, "3/4/2021 5:06:07 PM");
    EXPECT_EQ(p.FormatDate(getter), "3/4/2021");
  }
  // The late-bound member takes no argument and gives the same text as FormatDate("DateCreated").
  // It relies on the value the last pass of the loop left behind.
  EXPECT_EQ(com::GetProperty(p, "FormatDateCreated"), Variant("3/4/2021"));
}

// Neither group key is put before the first save, so both reach the command as Null. A stored 0
// would be a key that no group has.
TEST_F(PropertyTest, GroupKeysOfZeroAreSavedAsNull) {
  int client = InsertClient("Acme");
  cProperty p;
  p.Put("fkClientID", client);
  p.Put("Property", "North");
  auto cmd = SaveCommand(p, "Q5_PropertySave");
  EXPECT_TRUE(cmd->Parameters()["@fkPropertyGroupID"].Value().IsNull());
  EXPECT_TRUE(cmd->Parameters()["@fkPropertySubGroupID"].Value().IsNull());
  int key = p.Save();
  // The coalesce turns a database null into the word null, so a stored zero would show up as "0|0"
  // and fail here.
  EXPECT_EQ(db().QueryValue("SELECT coalesce(fkPropertyGroupID, 'null') || '|' || "
                            "coalesce(fkPropertySubGroupID, 'null') FROM Property"),
            "null|null");
  int group = InsertGroup(client, "East");
  p.Put("fkPropertyGroupID", group);
  // The second save returns the same key: once the record has its key, Save updates the row
  // instead of adding another.
  EXPECT_EQ(p.Save(), key);
  EXPECT_EQ(db().QueryValue("SELECT fkPropertyGroupID FROM Property"), std::to_string(group));
  // The name was never put on the object. It can be East only because Save reads the stored row
  // back, joined group name included.
  EXPECT_EQ(p.Value("PropertyGroup"), Variant("East"));
}

// IsActive is set to false on purpose. It comes back true because Save does not send it and then
// refreshes the fields from the row the procedure wrote.
TEST_F(PropertyTest, SaveLeavesActivityAndDatesToTheProcedure) {
  cProperty p;
  p.Put("Property", "North");
  p.Put("City", "Springfield");
  p.Put("IsActive", false);
  p.Save();
  // A new property is active, with its dates set by the procedure.
  EXPECT_EQ(p.Value("IsActive"), Variant(true));
  EXPECT_NE(p.FormatDate("DateCreated"), "");
  EXPECT_FALSE(p.NullFlag("City"));
  // Address1 was never put, so it is stored as null and its flag is raised, while the filled City
  // has its flag down.
  EXPECT_TRUE(p.NullFlag("Address1"));
  EXPECT_EQ(db().QueryValue("SELECT coalesce(Address1, 'null') || '|' || City FROM Property"),
            "null|Springfield");
}

TEST_F(PropertyTest, TheGroupNamesAreLoadedButNeverSaved) {
  int client = InsertClient("Acme");
  int group = InsertGroup(client, "East");
  int sub = InsertSubGroup(group, "Mall");
  int grouped = InsertProperty(client, "North", group, sub);
  int loose = InsertProperty(client, "South");
  cProperty p;
  p.Load(grouped);
  EXPECT_EQ(p.Value("PropertyGroup"), Variant("East"));
  EXPECT_EQ(p.Value("PropertySubGroup"), Variant("Mall"));
  EXPECT_FALSE(p.NullFlag("PropertyGroup"));
  // Setting the name changes nothing stored: only the key is sent.
  p.Put("PropertyGroup", "West");
  // The save sends the unchanged group key and then rereads the row, which replaces the local
  // "West" with the stored "East".
  p.Save();
  EXPECT_EQ(db().QueryValue("SELECT count(*) FROM PropertyGroup WHERE PropertyGroup = 'West'"),
            "0");
  EXPECT_EQ(p.Value("PropertyGroup"), Variant("East"));
  // A property without a group leaves the earlier names, flags untouched.
  p.Load(loose);
  EXPECT_EQ(p.Value("Property"), Variant("South"));
  EXPECT_EQ(p.Value("PropertyGroup"), Variant("East"));
  // The key behaves like the names: a null column in the new row is not copied, so an object
  // loaded a second time still carries the group key of the row before. Code that needs a clean
  // state for each row should use a new object.
  EXPECT_EQ(p.Value("fkPropertyGroupID"), Variant(group));
  EXPECT_FALSE(p.NullFlag("PropertySubGroup"));
}

// The key argument has three forms here. Left out or 0 it means the key of the loaded record, as
// for A and B; any other value names the row directly, so C is inactivated while the object still
// holds B.
TEST_F(PropertyTest, InactivatePropertyTakesTheOwnKeyAndLeavesTheFields) {
  int client = InsertClient("Acme");
  int a = InsertProperty(client, "A");
  int b = InsertProperty(client, "B");
  int c = InsertProperty(client, "C");
  auto active = [&](int key) {
    return db().QueryValue("SELECT IsActive FROM Property WHERE pkPropertyID = " +
                           std::to_string(key));
  };
  cProperty p;
  p.Load(a);
  auto commands = Traced([&] { com::CallMethod(p, "InactivateProperty"); });
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].text, "Q5_PropertyInactivateProperty");
  EXPECT_EQ(commands[0].parameters, "@Key");
  EXPECT_EQ(active(a), "0");
  // One command ran and no reload followed it, so the object still says active although the row
  // now holds 0. Load again to see the change.
  EXPECT_EQ(p.Value("IsActive"), Variant(true));
  // A call that succeeds drops its command; the failing loaders further down keep theirs.
  EXPECT_EQ(p.command(), nullptr);
  p.Load(b);
  p.InactivateProperty(0);
  EXPECT_EQ(active(b), "0");
  p.InactivateProperty(c);
  EXPECT_EQ(active(c), "0");
  EXPECT_EQ(p.Key(), b);
  // The procedure stamps the date of change itself, and did so for all three rows.
  EXPECT_EQ(db().QueryValue("SELECT count(*) FROM Property WHERE DateActiveChanged IS NULL"), "0");
}

TEST_F(PropertyTest, FailuresReportWithTheirLabels) {
  for (const char* proc : {"Q5_PropertyInactivateProperty", "Q5_PropertyLoad", "Q5_PropertyDelete",
                           "Q5_PropertySave"}) {
    // The replacement body reads a table that does not exist, so the call fails while running and
    // takes the error path of the method under test.
    ReplaceProcedure(proc, "SELECT * FROM NoSuchTable;");
  }
  cProperty p;
  struct Case {
    std::function<void()> call;
    const char* label;
  };
  // All four calls capture the same object, so a failure in one must leave it usable for the next.
  // The label for Save is Property.DoSave, not Property.Save.
  const Case cases[] = {
      {[&] { p.InactivateProperty(); }, "Property.InactivateProperty"},
      {[&] { p.Load(1); }, "Property.Load"},
      {[&] { p.Delete(); }, "Property.Delete"},
      {[&] { p.Save(); }, "Property.DoSave"},
  };
  for (const Case& c : cases) {
    Error e = Caught(c.call);
    EXPECT_EQ(e.number(), errors::kComponentFailure) << c.label;
    EXPECT_EQ(e.source(), c.label);
  }
  // Each of the four failures is reported once. A total of 8 would mean that an error was logged
  // again on its way out.
  EXPECT_EQ(Sink().entries().size(), 4u);
}

// Every read of oSitePlans builds another collection, so a caller that wants to go on using one
// must keep it in a variable. Both results are held here, which rules out a reused address making
// two objects look alike.
TEST_F(PropertyTest, SitePlansAreCreatedByProgIdOnEveryRead) {
  cProperty p;
  Variant first = com::GetProperty(p, "oSitePlans");
  Variant second = com::GetProperty(p, "oSitePlans");
  EXPECT_NE(com::ToObject(first), com::ToObject(second));
  EXPECT_EQ(com::GetProperty(*com::ToObject(first), "Count"), Variant(0));
}

TEST_F(PropertyTest, TheDispatchInterfaceListsTheMembersInTheClassOrder) {
  cProperty p;
  // The vectors are compared element by element, so moving a member fails the test just as adding
  // or dropping one does. A new member has to be entered here at its place in the class.
  const std::vector<std::string> expected = {"pkPropertyID",
                                             "fkClientID",
                                             "fkPropertyGroupID",
                                             "fkPropertySubGroupID",
                                             "Property",
                                             "FormatAddress",
                                             "Address1",
                                             "Address1_Null",
                                             "Address2",
                                             "Address2_Null",
                                             "City",
                                             "City_Null",
                                             "State",
                                             "State_Null",
                                             "PostalCode",
                                             "PostalCode_Null",
                                             "Country",
                                             "Country_Null",
                                             "PropertyGroup",
                                             "PropertyGroup_Null",
                                             "PropertySubGroup",
                                             "PropertySubGroup_Null",
                                             "IsActive",
                                             "DateActiveChanged",
                                             "FormatDateActiveChanged",
                                             "DateChanged",
                                             "FormatDateChanged",
                                             "DateCreated",
                                             "FormatDateCreated",
                                             "Setup",
                                             "AddParameters",
                                             "Delete",
                                             "InactivateProperty",
                                             "oSitePlans",
                                             "Load",
                                             "Save",
                                             "ReadRow",
                                             "ConnKey",
                                             "ConnString"};
  EXPECT_EQ(MemberNames(p), expected);
  cPropertys list;
  const std::vector<std::string> list_expected = {"Item",
                                                  "Remove",
                                                  "Count",
                                                  "Load",
                                                  "LoadByfkClientID",
                                                  "LoadByfkClientIDNotGrouped",
                                                  "LoadByfkPropertyGroupIDNotSubGrouped",
                                                  "LoadNavigation",
                                                  "LoadByPropertyClientID",
                                                  "LoadByfkPropertySubGroupID",
                                                  "LoadByPropertyDropDownbyClient",
                                                  "GetPropertyDropDownbyClient",
                                                  "GetPropertySitePlanDropDownbyClientSitePlanType",
                                                  "NewEnum",
                                                  "ReadRows",
                                                  "ConnKey",
                                                  "ConnString"};
  EXPECT_EQ(MemberNames(list), list_expected);
}

// ---------------------------------------------------------------------------
// cPropertys

class PropertysTest : public RecordsTest {
 protected:
  // The base SetUp comes first because the inserts need its database. The client gets five
  // properties: Closed is inactive, three have no group, Grouped has a group alone, and In Mall
  // has both levels. Elsewhere belongs to the other client and must stay the last insert, since
  // the XML drop-down test finds its key with LastKey.
  void SetUp() override {
    RecordsTest::SetUp();
    client_ = InsertClient("Acme");
    other_ = InsertClient("Other");
    group_ = InsertGroup(client_, "East");
    sub_ = InsertSubGroup(group_, "Mall");
    InsertProperty(client_, "Loose");
    InsertProperty(client_, "Closed", 0, 0, false);
    InsertProperty(client_, "Grouped", group_);
    InsertProperty(client_, "In Mall", group_, sub_);
    InsertProperty(client_, "O'Hare Plaza");
    InsertProperty(other_, "Elsewhere");
  }
  // The names of the listed properties, in list order.
  static std::string Names(com::Object& list) {
    std::string names;
    com::ForEach(list, [&](const Variant& item) {
      // The comma goes before every name but the first, so an empty list gives an empty text.
      if (!names.empty()) names += ",";
      names += automation::ToText(com::GetProperty(*com::ToObject(item), "Property"));
    });
    return names;
  }
  int client_ = 0, other_ = 0, group_ = 0, sub_ = 0;
};

TEST_F(PropertysTest, EachLoaderRunsItsProcedureWithItsParameter) {
  struct Case {
    const char* loader;
    std::vector<Variant> args;
    const char* procedure;
    const char* names;
  };
  const std::string client = std::to_string(client_);
  // The expected names are in alphabetical order, not in the order of insertion. LoadNavigation
  // leaves out the inactive Closed, which the other client lists include. The lookup by name
  // ignores case: "o'hare plaza" finds "O'Hare Plaza". The procedure for the subgroup loader has
  // no "fk" in its name, unlike the loader itself.
  const Case cases[] = {
      {"Load", {}, "Q5_PropertysLoad", "Closed,Elsewhere,Grouped,In Mall,Loose,O'Hare Plaza"},
      {"LoadByfkClientID",
       {Variant(client_)},
       "Q5_PropertysLoadByfkClientID",
       "Closed,Grouped,In Mall,Loose,O'Hare Plaza"},
      {"LoadByfkClientIDNotGrouped",
       {Variant(client_)},
       "Q5_PropertysLoadByfkClientIDNotGrouped",
       "Closed,Loose,O'Hare Plaza"},
      {"LoadByfkPropertyGroupIDNotSubGrouped",
       {Variant(group_)},
       "Q5_PropertysLoadByfkPropertyGroupIDNotSubGrouped",
       "Grouped"},
      {"LoadNavigation",
       {Variant(client_)},
       "Q5_PropertysLoadNavigation",
       "Grouped,In Mall,Loose,O'Hare Plaza"},
      // Texts reach the procedure as they are, the quote included.
      {"LoadByPropertyClientID",
       {Variant("o'hare plaza"), Variant(client)},
       "Q5_PropertysLoadByPropertyClientID",
       "O'Hare Plaza"},
      {"LoadByfkPropertySubGroupID",
       {Variant(sub_)},
       "Q5_PropertysLoadByPropertySubGroupID",
       "In Mall"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loader);
    // A new list for each case keeps the rows of one loader from hiding a failure of the next.
    ObjectPtr list = com::CreateObject("Ziveviza.cPropertys");
    auto commands = Traced([&] { com::CallMethod(*list, c.loader, c.args); });
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].type, "StoredProc");
    EXPECT_EQ(commands[0].text, c.procedure);
    EXPECT_EQ(Names(*list), c.names);
    // After a successful load the list has let go of both command and recordset; the items hold
    // copies of what they need.
    EXPECT_EQ(As<EntityCollection>(list).command(), nullptr);
    EXPECT_EQ(As<EntityCollection>(list).recordset(), nullptr);
  }
}

TEST_F(PropertysTest, TheItemsAreFullPropertiesWithTheListsConnKey) {
  cPropertys list;
  list.RunLoader("LoadByfkPropertySubGroupID", {Variant(sub_)});
  ASSERT_EQ(list.Count(), 1);
  // ItemObject counts from 1. The cast to a reference throws if the item is of another class, so a
  // wrong item type cannot pass unnoticed.
  auto& p = dynamic_cast<cProperty&>(*list.ItemObject(1));
  EXPECT_EQ(p.Value("PropertyGroup"), Variant("East"));
  EXPECT_EQ(p.Value("PropertySubGroup"), Variant("Mall"));
  EXPECT_EQ(p.Value("fkPropertySubGroupID"), Variant(sub_));
  EXPECT_EQ(p.ConnKey(), "default");
  EXPECT_EQ(p.ConnString(), ConnectionString());
}

TEST_F(PropertysTest, AClientWithoutPropertiesGivesAnEmptyList) {
  cPropertys list;
  list.RunLoader("LoadByfkClientID", {Variant(999)});
  EXPECT_EQ(list.Count(), 0);
  // With no items even index 1 is out of range, and Item raises an error instead of returning an
  // empty value.
  EXPECT_EQ(Caught([&] { list.Item(Variant(1)); }).number(), errors::kSubscriptOutOfRange);
}

TEST_F(PropertysTest, AFailingListLoaderRaisesTheRawErrorAndKeepsItsCommand) {
  cPropertys list;
  // The list is filled first so that the zero count below proves something: a loader empties the
  // list before it runs, and the old items are gone even when it fails.
  list.RunLoader("LoadByfkClientID", {Variant(client_)});
  ASSERT_GT(list.Count(), 0);
  Error e = Caught([&] {
    // "abc" cannot serve as a client key, which makes the call fail without replacing a procedure.
    list.RunLoader("LoadByPropertyClientID", {Variant("x"), Variant("abc")});
  });
  EXPECT_NE(e.number(), errors::kComponentFailure);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_NE(list.command(), nullptr);
  EXPECT_TRUE(Sink().entries().empty());
}

// Load differs from the loaders run through RunLoader: its error is turned into a component
// failure with its own label and is entered in the sink once.
TEST_F(PropertysTest, AFailingLoadReportsPropertysLoad) {
  ReplaceProcedure("Q5_PropertysLoad", "SELECT * FROM NoSuchTable;");
  cPropertys list;
  Error e = Caught([&] { list.Load(); });
  EXPECT_EQ(e.number(), errors::kComponentFailure);
  EXPECT_EQ(e.source(), "Propertys.Load");
  EXPECT_EQ(Sink().entries().size(), 1u);
}

TEST_F(PropertysTest, TheRecordsetDropDownIsTheCallersAndLeavesTheList) {
  auto list = std::make_shared<cPropertys>();
  list->RunLoader("LoadByfkClientID", {Variant(client_)});
  const std::int32_t count = list->Count();
  // The item is kept to show below that the list still holds the very same object, not just as
  // many.
  Variant first = list->Item(Variant(1));
  ado::RecordsetPtr rs;
  auto commands = Traced([&] {
    rs = std::dynamic_pointer_cast<ado::Recordset>(com::ToObject(com::CallMethod(
        *list, "LoadByPropertyDropDownbyClient", {Variant(std::to_string(client_))})));
  });
  ASSERT_NE(rs, nullptr);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].text, "Q5_Propertys_LoadByPropertyDropDownbyClient");
  EXPECT_EQ(list->Count(), count);
  EXPECT_EQ(list->Item(Variant(1)), first);
  EXPECT_EQ(list->command(), nullptr);
  EXPECT_EQ(list->recordset(), nullptr);
  // The caller holds the open recordset; writers are not blocked meanwhile,
  // neither another connection nor a business object.
  ASSERT_EQ(rs->State(), ado::adStateOpen);
  db().Exec("INSERT INTO Property (fkClientID, Property) VALUES (" + std::to_string(client_) +
            ", 'Added')");
  cProperty p;
  p.Put("fkClientID", client_);
  p.Put("Property", "Saved");
  EXPECT_NO_THROW(p.Save());
  // It reads on after the collection is gone, and closing it frees it.
  list.reset();
  std::string names;
  for (; !rs->Eof(); rs->MoveNext()) {
    names += automation::ToText(rs->Fields()["Property"].Value()) + ",";
  }
  // "Added" and "Saved" were inserted while the recordset was open and do not appear, so it shows
  // the rows as they were when it was opened. Closed is missing because it is inactive.
  EXPECT_EQ(names, "Grouped,In Mall,Loose,O'Hare Plaza,");
  rs->Close();
  // A count of 1 shows that nothing else still shares the recordset.
  EXPECT_EQ(rs.use_count(), 1);
}

TEST_F(PropertysTest, AFailingRecordsetDropDownReturnsNothingAndKeepsTheList) {
  cPropertys list;
  list.RunLoader("LoadByfkClientID", {Variant(client_)});
  Error e = Caught([&] { list.LoadByPropertyDropDownbyClient("not a key"); });
  EXPECT_NE(e.number(), errors::kComponentFailure);
  // The drop-down never touches the items, so all five survive the failure, whereas a failing list
  // loader leaves none.
  EXPECT_EQ(list.Count(), 5);
  EXPECT_NE(list.command(), nullptr);
}

TEST_F(PropertysTest, TheXmlDropDownsEmptyTheListAndListActiveProperties) {
  cPropertys list;
  list.RunLoader("LoadByfkClientID", {Variant(client_)});
  Text xml = list.GetPropertyDropDownbyClient(std::to_string(other_));
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.command(), nullptr);
  // The key goes into Value and the name into OptionValue. LastKey is the key of Elsewhere, the
  // last property the fixture inserted.
  EXPECT_EQ(xml, "<xml><Property Value=\"" + std::to_string(LastKey("Property", "pkPropertyID")) +
                     "\" OptionValue=\"Elsewhere\"/></xml>");
  xml = list.GetPropertyDropDownbyClient(std::to_string(client_));
  // The search starts after the apostrophe of O'Hare, so the test does not depend on how that
  // character is written in the XML.
  EXPECT_NE(xml.find("Hare Plaza\"/>"), std::string::npos) << xml;
  EXPECT_EQ(xml.find("Closed"), std::string::npos);
  // With no matching rows the root element still comes back, so the caller always has a document
  // to parse.
  EXPECT_EQ(list.GetPropertyDropDownbyClient("999"), "<xml></xml>");
}

TEST_F(PropertysTest, TheSitePlanDropDownListsPropertiesWithAPlanOfTheType) {
  int north = InsertProperty(client_, "North");
  int south = InsertProperty(client_, "South");
  // Each new property gets one plan of a different type. Asking for Leasing must therefore list
  // North alone, and a type no plan has gives the bare root element.
  db().Exec("INSERT INTO SitePlan (fkPropertyID, fkClientID, crType) VALUES (" +
            std::to_string(north) + ", " + std::to_string(client_) + ", 'Leasing'), (" +
            std::to_string(south) + ", " + std::to_string(client_) + ", 'Lighting')");
  ObjectPtr list = com::CreateObject("Ziveviza.cPropertys");
  Variant xml;
  auto commands = Traced([&] {
    xml = com::CallMethod(*list, "GetPropertySitePlanDropDownbyClientSitePlanType",
                          {Variant(std::to_string(client_)), Variant("Leasing")});
  });
  EXPECT_EQ(xml, Variant("<xml><Property Value=\"" + std::to_string(north) +
                         "\" OptionValue=\"North\"/></xml>"));
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].text, "Q5_Propertys_GetPropertySitePlanDropDownbyClientSitePlanType");
  EXPECT_EQ(com::CallMethod(*list, "GetPropertySitePlanDropDownbyClientSitePlanType",
                            {Variant(std::to_string(client_)), Variant("None")}),
            Variant("<xml></xml>"));
}

// ---------------------------------------------------------------------------
// The page that lists a client's properties by group and subgroup

TEST_F(PropertysTest, APageListsAClientsPropertiesByGroupAndSubgroup) {
  // West has a subgroup but no property directly in it, which covers the empty part of a group:
  // its text starts "West{ Strip". The group Foreign belongs to the other client and must not show
  // up on the page.
  int west = InsertGroup(client_, "West");
  int strip = InsertSubGroup(west, "Strip");
  InsertProperty(client_, "Corner", west, strip);
  InsertGroup(other_, "Foreign");

  ObjectPtr client = com::CreateObject("Ziveviza.cClient");
  com::CallMethod(*client, "Load", {Variant(client_)});
  std::string page;
  ObjectPtr groups = com::ToObject(com::GetProperty(*client, "oPropertyGroups"));
  // The outer loop writes a group's name and its properties without a subgroup, the inner one adds
  // each subgroup in brackets. For East this gives "East{", then "Grouped", then " Mall[In Mall]",
  // then "} ".
  com::ForEach(*groups, [&](const Variant& g) {
    ObjectPtr group = com::ToObject(g);
    page += automation::ToText(com::GetProperty(*group, "PropertyGroup")) + "{";
    ObjectPtr loose = com::CreateObject("Ziveviza.cPropertys");
    com::CallMethod(*loose, "LoadByfkPropertyGroupIDNotSubGrouped",
                    {com::GetProperty(*group, "pkPropertyGroupID")});
    page += Names(*loose);
    ObjectPtr subs = com::ToObject(com::GetProperty(*group, "oPropertySubGroups"));
    com::ForEach(*subs, [&](const Variant& s) {
      ObjectPtr sub = com::ToObject(s);
      ObjectPtr props = com::ToObject(com::GetProperty(*sub, "oPropertys"));
      page += " " + automation::ToText(com::GetProperty(*sub, "PropertySubGroup")) + "[" +
              Names(*props) + "]";
    });
    page += "} ";
  });
  ObjectPtr loose = com::CreateObject("Ziveviza.cPropertys");
  com::CallMethod(*loose, "LoadByfkClientIDNotGrouped", {Variant(client_)});
  page += "none{" + Names(*loose) + "}";
  EXPECT_EQ(page,
            "East{Grouped Mall[In Mall]} West{ Strip[Corner]} none{Closed,Loose,O'Hare Plaza}");

  // The client's other getters list the same properties and subgroups.
  ObjectPtr all = com::ToObject(com::GetProperty(*client, "oPropertys"));
  // The count is the five properties of the fixture plus Corner, the inactive one included. The
  // two subgroups below are Mall and Strip, gathered across both groups.
  EXPECT_EQ(com::GetProperty(*all, "Count"), Variant(6));
  ObjectPtr subgroups = com::ToObject(com::GetProperty(*client, "oPropertySubGroups"));
  EXPECT_EQ(com::GetProperty(*subgroups, "Count"), Variant(2));
  // This getter, too, builds a new collection on every read.
  EXPECT_NE(com::ToObject(com::GetProperty(*client, "oPropertys")), all);
}

}  // namespace
}  // namespace zv::core
