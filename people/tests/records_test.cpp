// The five record classes created by ProgID as a page creates them: their
// columns and dispatch order, what Setup leaves, what a save sends, Save and
// Load through the procedures, the person's full name and formatted dates,
// and the navigation row that keeps the key it was loaded by.
#include <gtest/gtest.h>

#include "people/tests/people_testing.h"

namespace zv::people {
namespace {

using automation::Date;
using core::ColumnType;
using testing::Caught;
using testing::Variant;

// Checks the five record classes against one table of expectations and then against stored rows.
// RecordCases describes each class by its columns, dispatch members and the parameters an
// untouched record sends, and the first three tests walk through that table. The later tests save,
// load and delete real rows to see null flags, dates and keys survive the round trip. The last one
// removes procedures to see how failures are labelled. A change to a class's columns or members
// must be matched in RecordCases.
class RecordsTest : public testing::PeopleTest {};

// A column as the interface has it: "City S?" is a nullable text; L Long,
// S text, T text date, D date, B Boolean.
struct Shape {
  std::string name;
  ColumnType type;
  bool nullable;
};
// Reads the spec as pairs of words. \"City S? IsActive B\" gives City as a nullable Text and
// IsActive as a Boolean that is not nullable. A letter other than L, S, T or B becomes a Date, so
// a mistyped kind is not reported here but shows up as a type mismatch in the tests.
std::vector<Shape> Shapes(const std::string& spec) {
  std::vector<Shape> shapes;
  std::istringstream in(spec);
  std::string name, kind;
  while (in >> name >> kind) {
    ColumnType type = kind[0] == 'L'   ? ColumnType::Long
                      : kind[0] == 'S' ? ColumnType::Text
                      : kind[0] == 'T' ? ColumnType::TextDate
                      : kind[0] == 'B' ? ColumnType::Boolean
                                       : ColumnType::Date;
    shapes.push_back({name, type, kind.size() > 1 && kind[1] == '?'});
  }
  return shapes;
}

// The expectations for one class. The order of shape and members counts, since both are compared
// position by position; new_save is a set, so there the order does not matter.
struct RecordCase {
  std::string class_name;
  std::string shape;
  std::vector<std::string> members;  // the dispatch interface, each name once
  std::set<std::string> new_save;    // what the save of an untouched record assigns
};

std::vector<RecordCase> RecordCases() {
  // Each name becomes both a Boolean column and a dispatch member of cSiteUserPermission, in this
  // order. Building both lists from one array keeps them in step.
  const std::string flags[] = {"Tenant",      "Plot",           "Lease",          "WorkOrder",
                               "Invoice",     "Vendor",         "Property",       "Company",
                               "SiteUser",    "SitePlanAdmin",  "MaterialsUsed",  "SymbolMapping",
                               "AddressBook", "ClientSitePlan", "InspectionForm", "Permission"};
  std::string link_shape = "pkSiteUserPermissionID L fkSiteUserID L fkPermissionID L DateCreated D";
  std::vector<std::string> link_members = {"pkSiteUserPermissionID", "fkSiteUserID",
                                           "fkPermissionID", "DateCreated"};
  for (const std::string& f : flags) {
    link_shape += " " + f + " B";
    link_members.push_back(f);
  }
  // These two text columns follow the flags, so they can only be added after the loop.
  link_shape += " PermissionValue S PermissionChecked S";
  for (const char* m : {"PermissionValue", "PermissionChecked", "Setup", "AddParameters", "Delete",
                        "Load", "Save", "SavePermissions", "SaveCompanyPermissions", "ReadRow",
                        "ReadRowChecked", "ReadRowAccess", "ConnKey", "ConnString"}) {
    link_members.push_back(m);
  }
  // In the members, each nullable column is followed by its _Null flag and each T date by its
  // Format member, while D dates have none. FullName has no column behind it. Nullable columns are
  // missing from the new_save sets because their flags start out true, and a true flag keeps the
  // parameter unassigned.
  return {
      {"cPerson",
       "pkPersonID L fkVendorID L? fkClientID L? fkTenantID L? FirstName S MiddleName S? "
       "LastName S Address1 S? Address2 S? City S? State S? PostalCode S? Country S? Email S? "
       "Fax S? Phone S? PhoneExt S? Gender S? IsActive B DateActiveChanged T DateChanged T "
       "DateCreated T",
       {"pkPersonID",
        "fkVendorID",
        "fkVendorID_Null",
        "fkClientID",
        "fkClientID_Null",
        "fkTenantID",
        "fkTenantID_Null",
        "FirstName",
        "FullName",
        "MiddleName",
        "MiddleName_Null",
        "LastName",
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
        "Email",
        "Email_Null",
        "Fax",
        "Fax_Null",
        "Phone",
        "Phone_Null",
        "PhoneExt",
        "PhoneExt_Null",
        "Gender",
        "Gender_Null",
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
        "Load",
        "Save",
        "ReadRow",
        "ConnKey",
        "ConnString"},
       {"@pkPersonID", "@FirstName", "@LastName", "@IsActive"}},
      {"cSiteUser",
       "pkSiteUserID L fkPersonID L fkClientID L? Login S Password S DateCreated T Client S "
       "IsActive B DateActiveChanged T",
       {"pkSiteUserID",
        "fkPersonID",
        "fkClientID",
        "fkClientID_Null",
        "Login",
        "Password",
        "DateCreated",
        "FormatDateCreated",
        "Client",
        "IsActive",
        "DateActiveChanged",
        "FormatDateActiveChanged",
        "Setup",
        "AddParameters",
        "Delete",
        "Load",
        "Authenticate",
        "Save",
        "ReadRow",
        "ConnKey",
        "ConnString"},
       {"@pkSiteUserID", "@fkPersonID", "@Login", "@Password", "@DateCreated", "@IsActive",
        "@DateActiveChanged"}},
      {"cPermission",
       "pkPermissionID L Permission S DateCreated D",
       {"pkPermissionID", "Permission", "DateCreated", "Setup", "AddParameters", "Delete", "Load",
        "Save", "ReadRow", "ConnKey", "ConnString"},
       {"@pkPermissionID", "@Permission", "@DateCreated"}},
      {"cSiteUserPermission",
       link_shape,
       link_members,
       {"@pkSiteUserPermissionID", "@fkSiteUserID", "@fkPermissionID", "@DateCreated"}},
      {"cNavigation",
       "pknavigationid L nav S? navdesc S? navsort L? page S? Class S? color S? pksiteplanid L? "
       "crType S? crtypedesc S? pkPropertyGroupID L? PropertyGroup S? pkpropertysubgroupid L? "
       "PropertySubGroup S? pkPropertyID L? Property S?",
       {"pknavigationid",
        "nav",
        "nav_Null",
        "navdesc",
        "navdesc_Null",
        "navsort",
        "navsort_Null",
        "page",
        "page_Null",
        "Class",
        "Class_Null",
        "color",
        "color_Null",
        "pksiteplanid",
        "pksiteplanid_Null",
        "crType",
        "crType_Null",
        "crtypedesc",
        "crtypedesc_Null",
        "pkPropertyGroupID",
        "pkPropertyGroupID_Null",
        "PropertyGroup",
        "PropertyGroup_Null",
        "pkpropertysubgroupid",
        "pkpropertysubgroupid_Null",
        "PropertySubGroup",
        "PropertySubGroup_Null",
        "pkPropertyID",
        "pkPropertyID_Null",
        "Property",
        "Property_Null",
        "Setup",
        "AddParameters",
        "Delete",
        "Load",
        "Save",
        "ReadRow",
        "ConnKey",
        "ConnString"},
       {"@pknavigationid"}},
  };
}

TEST_F(RecordsTest, TheColumnsAndMembersStandInTheirOrder) {
  for (const RecordCase& c : RecordCases()) {
    SCOPED_TRACE(c.class_name);
    auto obj = Create(c.class_name);
    const auto& columns = As<core::EntityObject>(obj).table().columns();
    std::vector<Shape> shapes = Shapes(c.shape);
    // Fatal on purpose: the loop indexes both lists by the same position.
    ASSERT_EQ(columns.size(), shapes.size());
    for (std::size_t i = 0; i < shapes.size(); ++i) {
      EXPECT_EQ(columns[i].property, shapes[i].name) << i;
      EXPECT_EQ(columns[i].type, shapes[i].type) << shapes[i].name;
      EXPECT_EQ(columns[i].nullable, shapes[i].nullable) << shapes[i].name;
      // The key is the first column in every shape, and no other column may claim to be one.
      EXPECT_EQ(columns[i].key, i == 0) << shapes[i].name;
    }
    std::vector<std::string> names = MemberNames(*obj);
    // Flag names match without regard to case (class_Null is Class_Null).
    for (auto& n : names) {
      // Puts the expected spelling in place of a name that differs only in case, so class_Null
      // becomes Class_Null. The comparison after it then checks count and order, but not case.
      for (auto& m : c.members) {
        if (n.size() == m.size() && strcasecmp(n.c_str(), m.c_str()) == 0) n = m;
      }
    }
    EXPECT_EQ(names, c.members);
    EXPECT_EQ(obj->GetClassInfo().interface_name(), "_" + c.class_name);
  }
}

TEST_F(RecordsTest, SetupGivesEveryColumnItsDefaultAndEveryFlagTrue) {
  for (const RecordCase& c : RecordCases()) {
    SCOPED_TRACE(c.class_name);
    auto obj = Create(c.class_name);
    auto& e = As<core::EntityObject>(obj);
    for (const Shape& s : Shapes(c.shape)) {
      SCOPED_TRACE(s.name);
      const Variant& v = e.Value(s.name);
      switch (s.type) {
        case ColumnType::Long:
          // The variant must equal a zero, not be empty or null. That a nullable column has no
          // value is told by its flag alone, checked below the switch.
          EXPECT_EQ(v, Variant(0));
          break;
        case ColumnType::Boolean:
          EXPECT_EQ(v, Variant(false));
          break;
        case ColumnType::Date:
          EXPECT_EQ(v, Variant(Date{0.0}));
          break;
        case ColumnType::TextDate:
          // "False" in the site user, "" in the person.
          EXPECT_EQ(v, Variant(c.class_name == "cSiteUser" ? "False" : ""));
          break;
        default:
          EXPECT_EQ(v, Variant(""));
      }
      if (s.nullable) {
        EXPECT_TRUE(e.NullFlag(s.name));
      }
    }
  }
}

TEST_F(RecordsTest, TheSaveOfAnUntouchedRecordSendsOnlyWhatAlwaysGoes) {
  for (const RecordCase& c : RecordCases()) {
    SCOPED_TRACE(c.class_name);
    auto obj = Create(c.class_name);
    // Dropping the leading c turns cPerson into Q5_PersonSave. Assigned only fills a command
    // through AddParameters and reads the names back, so nothing is saved here.
    EXPECT_EQ(Assigned(obj, "Q5_" + c.class_name.substr(1) + "Save"), c.new_save);
  }
}

TEST_F(RecordsTest, WhatAPersonSaveSendsFollowsTheFlagsAndTheActiveDate) {
  auto p = Create("cPerson");
  auto& person = As<cPerson>(p);
  // Putting a value clears the null flag, even when the value is the empty default, so @MiddleName
  // is now sent.
  person.Put("MiddleName", Variant(""));
  person.Put("DateActiveChanged", Variant("1/2/2021"));
  // Clearing the flag alone is enough to send the column, here with its default of 0.
  person.PutNullFlag("fkClientID", false);
  std::set<std::string> expected = {"@pkPersonID", "@FirstName",  "@LastName",         "@IsActive",
                                    "@MiddleName", "@fkClientID", "@DateActiveChanged"};
  EXPECT_EQ(Assigned(p, "Q5_PersonSave"), expected);
  // An empty DateActiveChanged is not sent, so its parameter disappears again.
  person.Put("DateActiveChanged", Variant(""));
  // DateChanged is not sent even with a value, so the expected set only loses a name.
  person.Put("DateChanged", Variant("1/2/2021"));
  expected.erase("@DateActiveChanged");
  EXPECT_EQ(Assigned(p, "Q5_PersonSave"), expected);
}

// The expected texts follow from joining the three names with single blanks, turning each pair of
// blanks into one in a single pass, and trimming the ends. With an empty middle name \"Ann\" and
// \"Lee\" stand two blanks apart, which become one. A middle name of one blank makes three, and
// the pass leaves two: one from the pair and the one left over. Repeating the pass until no pair
// remains would break those rows.
TEST_F(RecordsTest, FullNameJoinsTheNamesAndHalvesRunsOfBlanksOnce) {
  struct Case {
    const char *first, *middle, *last, *full;
  } cases[] = {
      {"Ann", "", "Lee", "Ann Lee"},     {"", "", "Lee", "Lee"},
      {"Ann", "Marie", "", "Ann Marie"}, {"", "", "", ""},
      {"Ann", " ", "Lee", "Ann  Lee"},   {"Ann", "Marie", "Lee", "Ann Marie Lee"},
      {" Ann", "", "Lee ", "Ann Lee"},   {"Ann", "  ", "Lee", "Ann  Lee"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + "|" + c.middle + "|" + c.last);
    auto p = Create("cPerson");
    auto& person = As<cPerson>(p);
    person.Put("FirstName", Variant(c.first));
    person.Put("MiddleName", Variant(c.middle));
    person.Put("LastName", Variant(c.last));
    EXPECT_EQ(automation::ToText(com::GetProperty(*p, "FullName")), c.full);
  }
}

TEST_F(RecordsTest, APersonSavesAndLoadsWithItsNullsAndDates) {
  auto p = Create("cPerson");
  auto& person = As<cPerson>(p);
  // A new person's DateCreated is the empty text, and formatting that raises an error instead of
  // answering an empty text.
  EXPECT_EQ(Caught([&] { person.FormatDate("DateCreated"); }).number(), 13);
  person.Put("FirstName", Variant("Mary"));
  person.Put("LastName", Variant("O'Hara"));
  person.Put("Phone", Variant("555-0100"));
  person.Put("IsActive", Variant(true));
  const int key = person.Save();
  EXPECT_GT(key, 0);
  EXPECT_EQ(person.Key(), key);
  // The quote in the name must come through the save unchanged, neither doubled nor ending the SQL
  // text.
  EXPECT_EQ(TextOf(person, "LastName"), "O'Hara");
  EXPECT_FALSE(person.NullFlag("Phone"));
  EXPECT_TRUE(person.NullFlag("MiddleName"));
  EXPECT_TRUE(person.NullFlag("fkClientID"));
  // The test never put this date, so its presence shows that Save read the stored row back into
  // the object.
  EXPECT_NE(TextOf(person, "DateCreated"), "");
  EXPECT_NE(person.FormatDate("DateCreated"), "");
  // Asks the table itself, because the object's flags alone would not show whether NULL or an
  // empty value was stored.
  EXPECT_EQ(db().QueryValue("SELECT count(*) FROM Person WHERE MiddleName IS NULL AND "
                            "fkClientID IS NULL AND pkPersonID = " +
                            std::to_string(key)),
            "1");

  // Midnight without a day stands for no date: unlike the empty text above, it formats to an empty
  // text without an error.
  person.Put("DateCreated", Variant("12:00:00 AM"));
  EXPECT_EQ(person.FormatDate("DateCreated"), "");

  auto other = Create("cPerson");
  As<cPerson>(other).Load(key);
  EXPECT_EQ(automation::ToText(com::GetProperty(*other, "FullName")), "Mary O'Hara");
  As<cPerson>(other).Delete();
  // The whole table can be counted because this test adds just one person, and Delete took its key
  // from the load.
  EXPECT_EQ(db().QueryValue("SELECT count(*) FROM Person"), "0");
}

TEST_F(RecordsTest, APermissionSavedWithoutADateGetsTheDayItWasMade) {
  auto obj = Create("cPermission");
  auto& permission = As<cPermission>(obj);
  permission.Put("Permission", Variant("Tenant"));
  const int key = permission.Save();
  EXPECT_EQ(TextOf(permission, "Permission"), "Tenant");
  // Automation dates count days from 30 December 1899, so 40000 falls in July 2009. The default of
  // 0 would fail, while today's date passes without the test having to know it.
  EXPECT_GT(permission.Value("DateCreated").as<Date>().serial, 40000.0);
  // A date that was set is stored as given; only a save without one gets the current day.
  permission.Put("DateCreated", Variant(automation::MakeDate(2020, 3, 4)));
  permission.Save();
  EXPECT_EQ(db().QueryValue("SELECT DateCreated FROM Permission WHERE pkPermissionID = " +
                            std::to_string(key)),
            "2020-03-04 00:00:00");
  auto fresh = Create("cPermission");
  // No row has this key. The load must not raise, and it leaves the text at its default.
  As<cPermission>(fresh).Load(key + 100);
  EXPECT_EQ(TextOf(As<cPermission>(fresh), "Permission"), "");
}

TEST_F(RecordsTest, ANavigationRowKeepsTheKeyItWasLoadedBy) {
  auto obj = Create("cNavigation");
  auto& row = As<cNavigation>(obj);
  row.Put("nav", Variant("Tenant"));
  row.Put("navdesc", Variant("Tenant list"));
  row.Put("navsort", Variant(5));
  row.Put("pksiteplanid", Variant(0));
  // The value of pksiteplanid travels in a parameter spelt @pksiteplainid. The query on the table
  // after the save shows that it reaches the column, so the two spellings must not be brought into
  // line on one side only.
  EXPECT_EQ(
      Assigned(obj, "Q5_NavigationSave"),
      (std::set<std::string>{"@pknavigationid", "@nav", "@navdesc", "@navsort", "@pksiteplainid"}));
  const std::string count = "SELECT count(*) FROM Navigation";
  // The table is not assumed to be empty, so the later counts are compared with this one.
  const std::string before = db().QueryValue(count);
  const int key = row.Save();
  EXPECT_EQ(row.Key(), key) << "the reload keeps the key";
  // This differs from cSiteUser, which holds no command after a login.
  EXPECT_NE(row.command(), nullptr) << "the row keeps its command";
  EXPECT_EQ(db().QueryValue("SELECT pksiteplanid FROM Navigation WHERE pknavigationid = " +
                            std::to_string(key)),
            "0");
  row.Put("navdesc", Variant("Tenants"));
  EXPECT_EQ(row.Save(), key) << "a second save updates the row";
  // Two saves added one row in all, so the second did not insert another.
  EXPECT_EQ(std::stoi(db().QueryValue(count)), std::stoi(before) + 1);

  auto loaded = Create("cNavigation");
  auto& again = As<cNavigation>(loaded);
  again.Load(key);
  EXPECT_EQ(again.Key(), key);
  EXPECT_EQ(TextOf(again, "navdesc"), "Tenants");
  EXPECT_TRUE(again.NullFlag("Class"));
  // Changing a flag after the load must not disturb the key that Delete works by.
  again.PutNullFlag("pkPropertyGroupID", true);
  again.Delete();
  EXPECT_EQ(std::stoi(db().QueryValue(count)), std::stoi(before));

  // A key without a row reads nothing and keeps the key the object had.
  auto missing = Create("cNavigation");
  // The row with this key was deleted just above.
  As<cNavigation>(missing).Load(key);
  EXPECT_EQ(As<cNavigation>(missing).Key(), 0);
  EXPECT_EQ(As<cNavigation>(missing).command() != nullptr, true);
  // Deactivating is what finally lets go of the command that the load left on the row.
  As<cNavigation>(missing).ObjectControl_Deactivate();
  EXPECT_EQ(As<cNavigation>(missing).command(), nullptr);
}

TEST_F(RecordsTest, FailuresReportUnderTheRecordsLabels) {
  // The label is not always the member called: a failing Save reports as DoSave, while Load and
  // Delete keep their own names.
  struct Case {
    const char* class_name;
    const char* procedure;
    const char* member;
    const char* label;
  } cases[] = {
      {"cPerson", "Q5_PersonLoad", "Load", "Person.Load"},
      {"cPerson", "Q5_PersonSave", "Save", "Person.DoSave"},
      {"cSiteUser", "Q5_SiteUserDelete", "Delete", "SiteUser.Delete"},
      {"cPermission", "Q5_PermissionSave", "Save", "Permission.DoSave"},
      {"cSiteUserPermission", "Q5_SiteUserPermissionLoad", "Load", "SiteUserPermission.Load"},
      {"cNavigation", "Q5_NavigationLoad", "Load", "Navigation.Load"},
      {"cNavigation", "Q5_NavigationSave", "Save", "Navigation.DoSave"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case removes only the procedure it is about to call. The deletions add up over the
    // loop, which does no harm because no case needs a procedure removed earlier.
    db().Exec(std::string("DELETE FROM sys_procedures WHERE name = '") + c.procedure + "'");
    auto obj = Create(c.class_name);
    std::vector<Variant> args;
    // Load needs a key, while Save and Delete are called without arguments. No row 1 has to exist,
    // since the missing procedure fails first.
    if (std::string(c.member) == "Load") args.push_back(Variant(1));
    automation::Error e = Caught([&] { com::CallMethod(*obj, c.member, args); });
    EXPECT_EQ(static_cast<std::uint32_t>(e.number()), 0x800403E9u);
    EXPECT_EQ(e.source(), c.label);
  }
}

}  // namespace
}  // namespace zv::people
