// The list classes: persons by name and phone, by client and by search;
// site users by login and by search; permissions; a site user's permission
// links, the permission sets saved for a person or a client and the access
// flags; and the navigation menu that each page key chooses.
#include <gtest/gtest.h>

#include "people/tests/people_testing.h"

namespace zv::people {
namespace {

using testing::Caught;
using testing::Variant;

// Shared helpers for reading a list's outcome as plain numbers. Where a test does not care about
// row order, both sides are sorted before they are compared, so a change of ordering alone breaks
// only the tests that check order.
class ListsTest : public testing::PeopleTest {
 protected:
  // The keys of a list's items, in order.
  static std::vector<int> ItemKeys(const core::EntityCollection& list) {
    std::vector<int> keys;
    // ItemObject counts from 1 and the last item is at Count(). The cast is to a reference, so an
    // item of another type throws std::bad_cast instead of adding a wrong key.
    for (std::int32_t i = 1; i <= list.Count(); ++i) {
      keys.push_back(dynamic_cast<core::EntityObject&>(*list.ItemObject(i)).Key());
    }
    return keys;
  }
  static std::vector<int> Sorted(std::vector<int> v) {
    std::sort(v.begin(), v.end());
    return v;
  }
  static std::vector<int> Numbers(const std::vector<std::string>& texts) {
    std::vector<int> out;
    // std::stoi throws on a text that does not begin with a number, so an empty key attribute
    // fails the test instead of being dropped. The result comes back sorted, which leaves only the
    // expected side to sort.
    for (const auto& t : texts) out.push_back(std::stoi(t));
    std::sort(out.begin(), out.end());
    return out;
  }
};

// ---------------------------------------------------------------------------
// Persons

class PersonsTest : public ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    // A fatal assertion leaves only the function it stands in, so a failed base set-up still
    // returns here. Without this check the inserts below would run on a fixture that was never
    // completed.
    if (HasFatalFailure()) return;
    // client_ gets the six active persons and other_ only the inactive one. Later tests rely on
    // this split: six by client, seven from Load, and a single match when other_ is searched with
    // inactive persons included.
    client_ = InsertClient("Acme");
    other_ = InsertClient("Other");
    vendor_ = Insert("Vendor", "pkVendorID", "fkClientID, Name",
                     std::to_string(client_) + ", 'Sparks Electric'");
    tenant_ = Insert("Tenant", "pkTenantID", "fkClientID, Tenant",
                     std::to_string(client_) + ", 'Corner Cafe'");
    const std::string c = std::to_string(client_);
    const std::string cols =
        "FirstName, MiddleName, LastName, Phone, PhoneExt, IsActive, fkClientID, fkVendorID, "
        "fkTenantID, City";
    // The three Lees differ in just what the name and phone test needs: a NULL middle name with a
    // phone, an empty middle name with an empty phone and an extension, and the middle name Marie
    // with the same phone as the first.
    ann_ = InsertPerson("'Ann', NULL, 'Lee', '555-0100', NULL, 1, " + c + ", NULL, NULL, 'Oslo'",
                        cols);
    ann_empty_middle_ =
        InsertPerson("'Ann', '', 'Lee', '', '12', 1, " + c + ", NULL, NULL, NULL", cols);
    ann_marie_ = InsertPerson(
        "'Ann', 'Marie', 'Lee', '555-0100', NULL, 1, " + c + ", NULL, NULL, NULL", cols);
    obrien_ = InsertPerson("'Sean', NULL, 'O''Brien', NULL, NULL, 1, " + c + ", " +
                               std::to_string(vendor_) + ", NULL, NULL",
                           cols);
    tenant_contact_ = InsertPerson("'Tina', NULL, 'Tenner', NULL, NULL, 1, " + c + ", NULL, " +
                                       std::to_string(tenant_) + ", NULL",
                                   cols);
    // Linked to a vendor and a tenant at once, so this person must turn up under both contact
    // types in the search.
    both_ = InsertPerson("'Bo', NULL, 'Both', NULL, NULL, 1, " + c + ", " +
                             std::to_string(vendor_) + ", " + std::to_string(tenant_) + ", NULL",
                         cols);
    inactive_ = InsertPerson(
        "'Ann', NULL, 'Gone', NULL, NULL, 0, " + std::to_string(other_) + ", NULL, NULL, NULL",
        cols);
  }
  int client_ = 0, other_ = 0, vendor_ = 0, tenant_ = 0;
  int ann_ = 0, ann_empty_middle_ = 0, ann_marie_ = 0, obrien_ = 0, tenant_contact_ = 0, both_ = 0,
      inactive_ = 0;
};

TEST_F(PersonsTest, LoadByNamePhoneMatchesEmptyOnlyWithEmptyOrNull) {
  // An empty argument is a condition of its own, not a missing one. "Ann", "", "Lee", "555-0100"
  // finds ann_, whose middle name is NULL, but not ann_marie_; with an empty phone it finds
  // ann_empty_middle_ and leaves out ann_, who has a number. The phone is compared as written, so
  // "5550100" does not match "555-0100".
  struct Case {
    const char *first, *middle, *last, *phone;
    std::vector<int> found;
  } cases[] = {
      {"Ann", "", "Lee", "555-0100", {ann_}},
      {"Ann", "", "Lee", "", {ann_empty_middle_}},
      {"Ann", "Marie", "Lee", "555-0100", {ann_marie_}},
      {"Ann", "Marie", "Lee", "5550100", {}},
      {"Sean", "", "O'Brien", "", {obrien_}},
      {"ann", "", "lee", "555-0100", {ann_}},  // the database's collation
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + "|" + c.middle + "|" + c.last + "|" + c.phone);
    auto obj = Create("cPersons");
    // The trace covers only the loader call, so the single expected command is the query itself
    // and nothing from the set-up is counted.
    auto commands = Traced([&] {
      com::CallMethod(*obj, "LoadByNamePhone",
                      {Variant(c.first), Variant(c.middle), Variant(c.last), Variant(c.phone)});
    });
    EXPECT_EQ(Sorted(ItemKeys(As<cPersons>(obj))), c.found);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].type, "Text");
    EXPECT_EQ(commands[0].text.find(c.last), std::string::npos) << "values go as parameters";
  }
}

TEST_F(PersonsTest, LoadByClientIDOrdersByNameAndRefusesANonNumber) {
  auto obj = Create("cPersons");
  auto& persons = As<cPersons>(obj);
  persons.LoadByClientID(std::to_string(client_));
  // Checking the first and the last item is enough to tell which name leads the order. By last
  // name Bo Both would come first; "Ann" in front and "Tina" at the end show that the first name
  // decides.
  EXPECT_EQ(persons.Count(), 6);
  EXPECT_EQ(TextOf(dynamic_cast<cPerson&>(*persons.ItemObject(1)), "FirstName"), "Ann");
  EXPECT_EQ(TextOf(dynamic_cast<cPerson&>(*persons.ItemObject(6)), "FirstName"), "Tina");
  // The text goes to the command as a value and fails to convert to a number, so the "OR" never
  // acts as SQL. The six items loaded before are gone after the failure, which the count of 0
  // below pins down.
  EXPECT_NE(Caught([&] { persons.LoadByClientID("1 OR 1=1"); }).number(), 0);
  EXPECT_EQ(persons.Count(), 0);
  EXPECT_TRUE(Sink().entries().empty()) << "no handler: nothing logged";

  // Load has no client condition, so the inactive person of the other client joins the six: 6 + 1
  // = 7.
  persons.Load();
  EXPECT_EQ(persons.Count(), 7);
  EXPECT_EQ(persons.ConnKey(), "default");
}

// The loaders and permission sets whose arguments are all required: a call
// that leaves one out raises 449 at the call, before any command is made or
// any failure reported, and a list keeps the items of its earlier load.
TEST_F(PersonsTest, ALeftOutRequiredArgumentRaises449AtTheCall) {
  // Stands for an argument left out in the middle while its position is kept. The shorter argument
  // vectors below cover the other way to omit one, from the end, as with three arguments for the
  // four that LoadByNamePhone needs.
  const Variant missing = Variant::Missing();
  struct Case {
    const char* class_name;
    const char* member;
    std::vector<Variant> args;
  };
  const std::vector<Case> cases = {
      {"cPersons", "LoadByNamePhone", {}},
      {"cPersons", "LoadByNamePhone", {Variant("Ann"), Variant(""), Variant("Lee")}},
      {"cPersons", "LoadByNamePhone", {Variant("Ann"), missing, Variant("Lee"), Variant("")}},
      {"cPersons", "LoadByClientID", {}},
      {"cSiteUsers", "LoadByLogin", {}},
      {"cSiteUserPermission", "SavePermissions", {}},
      {"cSiteUserPermission", "SavePermissions", {Variant("1"), Variant("2")}},
      {"cSiteUserPermission", "SavePermissions", {Variant("1"), missing, Variant("3")}},
      {"cSiteUserPermission", "SaveCompanyPermissions", {Variant("1"), Variant("2")}},
      {"cSiteUserPermission", "SaveCompanyPermissions", {missing, Variant("2"), Variant("3")}},
  };
  // Gives the cSiteUsers case a row to load first; with an empty list the check that earlier items
  // survive would have nothing to compare, and the check that the count is above 0 would fail.
  SaveSiteUser(ann_, "ann", "secret");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.class_name) + "." + c.member + " with " +
                 std::to_string(c.args.size()) + " arguments");
    auto obj = Create(c.class_name);
    // The pointer form of the cast yields null for cSiteUserPermission, which is a single entity
    // and no list. Those cases then skip the preload and the item counts and check only the error
    // and the absent command.
    auto* list = dynamic_cast<core::EntityCollection*>(obj.get());
    if (list != nullptr) list->RunLoader("Load", {});
    const std::int32_t before = list != nullptr ? list->Count() : 0;
    // The case is const while method handlers work on a span of modifiable Variants, so each call
    // gets a copy of its own.
    std::vector<Variant> args = c.args;
    EXPECT_EQ(Caught([&] { com::CallMethod(*obj, c.member, args); }).number(),
              automation::errors::kArgumentNotOptional);
    EXPECT_EQ(dynamic_cast<core::BusinessObject&>(*obj).command(), nullptr);
    if (list != nullptr) {
      EXPECT_GT(before, 0);
      EXPECT_EQ(list->Count(), before);
    }
  }
  EXPECT_TRUE(Sink().entries().empty());
}

TEST_F(PersonsTest, TheSearchFiltersByEachCriterion) {
  // Arguments left off the end take their defaults, so {} behaves like a row of empty texts. ""
  // and "0" keep inactive persons out, while another text such as "yes" lets them in. "An" finds
  // the three Anns but not Sean, whose name contains "an", so names match from their start. A
  // contact type counts only in its exact spelling: "vendor" filters nothing and returns all six
  // active persons.
  struct Case {
    std::vector<std::string>
        args;  // FirstName, MiddleName, LastName, IncludeInactive, ClientID, ContactType
    std::vector<int> found;
  } cases[] = {
      {{}, {ann_, ann_empty_middle_, ann_marie_, obrien_, tenant_contact_, both_}},
      {{"", "", "", "1"},
       {ann_, ann_empty_middle_, ann_marie_, obrien_, tenant_contact_, both_, inactive_}},
      {{"", "", "", "0"}, {ann_, ann_empty_middle_, ann_marie_, obrien_, tenant_contact_, both_}},
      {{"An"}, {ann_, ann_empty_middle_, ann_marie_}},
      {{"An", "", "", "yes"}, {ann_, ann_empty_middle_, ann_marie_, inactive_}},
      {{"", "Ma"}, {ann_marie_}},
      {{"", "", "O'B"}, {obrien_}},
      {{"", "", "L_e"}, {ann_, ann_empty_middle_, ann_marie_}},  // a wildcard keeps its meaning
      {{"", "", "", "1", std::to_string(0)}, {}},
      {{"", "", "", "", "", "Vendor"}, {obrien_, both_}},
      {{"", "", "", "", "", "Tenant"}, {tenant_contact_, both_}},
      {{"", "", "", "", "", "Employee"}, {ann_, ann_empty_middle_, ann_marie_}},
      {{"", "", "", "", "", "vendor"},
       {ann_, ann_empty_middle_, ann_marie_, obrien_, tenant_contact_, both_}},
      {{"Nobody"}, {}},
  };
  for (const Case& c : cases) {
    std::vector<Variant> args;
    std::string trace;
    for (const auto& a : c.args) {
      args.push_back(Variant(a));
      trace += a + "|";
    }
    SCOPED_TRACE(trace);
    auto obj = Create("cPersons");
    std::string xml = automation::ToText(com::CallMethod(*obj, "LoadBySearchCriteria", args));
    // rfind with position 0 can match only at the very start, so this tests for the prefix "<xml>"
    // without scanning the rest of the text.
    EXPECT_EQ(xml.rfind("<xml>", 0), 0u);
    EXPECT_EQ(Numbers(Attributes(xml, "pkPersonID")), Sorted(c.found)) << xml;
    // A search answers XML and leaves the collection empty; only the loaders fill it with items.
    EXPECT_EQ(As<cPersons>(obj).Count(), 0);
  }
  auto obj = Create("cPersons");
  // No match is no failure: the answer is the bare root element, which a caller can still parse.
  EXPECT_EQ(As<cPersons>(obj).LoadBySearchCriteria("Nobody"), "<xml></xml>");
  std::string xml = As<cPersons>(obj).LoadBySearchCriteria("", "", "", "1", std::to_string(other_));
  EXPECT_EQ(Numbers(Attributes(xml, "pkPersonID")), std::vector<int>{inactive_});
}

TEST_F(PersonsTest, TheSearchAnswersTheColumnsOfEachPerson) {
  auto obj = Create("cPersons");
  // The empty middle name is no condition in this search, unlike in LoadByNamePhone, so all three
  // Lees come back and one answer can show each way their names are put together.
  std::string xml = As<cPersons>(obj).LoadBySearchCriteria("Ann", "", "Lee");
  // A NULL middle name drops out together with its blank and gives "Ann Lee", while an empty one
  // keeps the blanks on both sides and gives two. A caller comparing these names must expect both
  // forms.
  EXPECT_NE(xml.find("PersonName=\"Ann Lee\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("PersonName=\"Ann  Lee\""), std::string::npos) << "an empty middle name";
  EXPECT_NE(xml.find("SortPersonName=\"Lee, Ann Marie\""), std::string::npos);
  // This person has an empty phone and extension 12, so the attribute starts with the blank that
  // would otherwise separate the two.
  EXPECT_NE(xml.find("Phone=\" Ext:12\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("AddressHd=\"Address\""), std::string::npos);
  EXPECT_NE(xml.find("ContactType=\"Employee\""), std::string::npos);
  EXPECT_NE(xml.find("Status=\"Active\""), std::string::npos);
  // Position 5 is the length of "<xml>", so the first person element follows the root directly,
  // with nothing in between.
  EXPECT_EQ(xml.find("<Person "), 5u);

  // Bo belongs to a vendor and a tenant. The single ContactType shows Vendor, so the vendor link
  // takes precedence there, yet the names of both are still answered.
  xml = As<cPersons>(obj).LoadBySearchCriteria("Bo");
  EXPECT_NE(xml.find("ContactType=\"Vendor\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("Vendor=\"Sparks Electric\""), std::string::npos);
  EXPECT_NE(xml.find("Tenant=\"Corner Cafe\""), std::string::npos);

  // No caller text enters the batch.
  const std::string sql = PersonSearchSql("O'Brien", "x", "y", "", "12", "Tenant");
  // The probe for the middle name carries quotes because a bare x could well occur in the SQL's
  // own words; what must not appear is the value as a literal.
  for (const char* text : {"O'Brien", "'x'", "12 "}) {
    EXPECT_EQ(sql.find(text), std::string::npos) << text;
  }
  // With inactive persons included and every other criterion empty there is no condition left, so
  // the keyword itself has to vanish. A WHERE with nothing behind it would not be valid SQL.
  EXPECT_EQ(PersonSearchSql("", "", "", "1", "", "").find("WHERE"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Site users

class SiteUsersTest : public ListsTest {
 protected:
  // Ann has two logins, an active one tied to the client and an inactive one without a client; Dan
  // has one active login whose quote tests escaping. Nolan has none, so he serves as the person
  // that no site user search may return.
  void SetUp() override {
    ListsTest::SetUp();
    if (HasFatalFailure()) return;
    client_ = InsertClient("Acme Estates");
    ann_ = Insert("Person", "pkPersonID",
                  "FirstName, MiddleName, LastName, Email, Phone, PhoneExt, IsActive",
                  "'Ann', NULL, 'Lee', 'ann@acme.test', '555', '7', 1");
    dan_ = Insert("Person", "pkPersonID", "FirstName, MiddleName, LastName, Email, IsActive",
                  "'Dan', 'Q', 'Dole', 'dan@other.test', 1");
    InsertPerson("'Nolan', NULL, 'Nologin', 1");
    ann_login_ = SaveSiteUser(ann_, "ann", "pw1", true, client_);
    ann_old_ = SaveSiteUser(ann_, "ann.old", "pw2", false);
    quote_ = SaveSiteUser(dan_, "d'ole", "pw3");
  }
  int client_ = 0, ann_ = 0, dan_ = 0, ann_login_ = 0, ann_old_ = 0, quote_ = 0;
};

TEST_F(SiteUsersTest, TheLoadersFindByPersonClientAndLogin) {
  auto obj = Create("cSiteUsers");
  auto& users = As<cSiteUsers>(obj);
  users.Load();
  EXPECT_EQ(Sorted(ItemKeys(users)), Sorted({ann_login_, ann_old_, quote_}));
  // The same list object serves each load in turn. Every load starts afresh, so the two logins
  // found here do not add to the three from Load.
  users.RunLoader("LoadByfkPersonID", {Variant(ann_)});
  EXPECT_EQ(Sorted(ItemKeys(users)), Sorted({ann_login_, ann_old_}));
  users.RunLoader("LoadByfkClientID", {Variant(client_)});
  EXPECT_EQ(ItemKeys(users), std::vector<int>{ann_login_});
  EXPECT_EQ(TextOf(dynamic_cast<cSiteUser&>(*users.ItemObject(1)), "Client"), "Acme Estates");

  // The whole login is compared, so "ANN" finds "ann" through the collation but not "ann.old". An
  // empty login drops the condition and returns all three, the inactive one included.
  struct Case {
    const char* login;
    std::vector<int> found;
  } cases[] = {{"d'ole", {quote_}},
               {"ANN", {ann_login_}},
               {"", {ann_login_, ann_old_, quote_}},
               {"nobody", {}},
               {"x' OR '1'='1", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.login);
    users.LoadByLogin(c.login);
    EXPECT_EQ(Sorted(ItemKeys(users)), Sorted(c.found));
  }
  // Here the login stands in the statement as a literal with its quotes doubled. "x' OR '1'='1"
  // thereby becomes 'x'' OR ''1''=''1', one long text that equals no login, which is why that case
  // above finds nothing. The blanks belong to the expected text as well.
  EXPECT_EQ(SiteUserLoginSql("d'ole"),
            "SET NOCOUNT ON; SELECT * FROM SiteUser WHERE Login = 'd''ole' ;SET NOCOUNT OFF;");
  EXPECT_EQ(SiteUserLoginSql(""), "SET NOCOUNT ON; SELECT * FROM SiteUser ;SET NOCOUNT OFF;");
}

TEST_F(SiteUsersTest, TheSearchFiltersByEachCriterion) {
  struct Case {
    // FirstName, MiddleName, LastName, User, Email, IncludeInactive, ClientID, Client
    std::vector<std::string> args;
    std::vector<std::string> logins;
  } cases[] = {
      {{}, {"ann", "d'ole"}},
      {{"", "", "", "", "", "1"}, {"ann", "ann.old", "d'ole"}},
      {{"", "", "", "", "", "0 "}, {"ann", "ann.old", "d'ole"}},
      {{"A"}, {"ann"}},
      {{"", "Q"}, {"d'ole"}},
      {{"", "", "Do"}, {"d'ole"}},
      {{"", "", "", "d'ole"}, {"d'ole"}},
      {{"", "", "", "", "acme"}, {"ann"}},
      {{"", "", "", "", "", "", std::to_string(client_)}, {"ann"}},
      {{"", "", "", "", "", "", "", "Estates"}, {"ann"}},
      {{"", "", "", "", "", "", "", "%"}, {"ann"}},  // the login without a client has none
      {{"Nolan"}, {}},                               // persons without logins never appear
  };
  for (const Case& c : cases) {
    std::vector<Variant> args;
    std::string trace;
    for (const auto& a : c.args) {
      args.push_back(Variant(a));
      trace += a + "|";
    }
    SCOPED_TRACE(trace);
    auto obj = Create("cSiteUsers");
    std::string xml = automation::ToText(com::CallMethod(*obj, "LoadBySearchCriteria", args));
    std::vector<std::string> logins = Attributes(xml, "Login");
    // Sorting comes before the escaped quote is turned back below. The order still holds, because
    // d'ole is the only login that begins with d and stays behind both of Ann's in either
    // spelling.
    std::sort(logins.begin(), logins.end());
    // XML escapes the quote of d'ole.
    for (auto& l : logins) {
      if (l == "d&apos;ole") l = "d'ole";
    }
    EXPECT_EQ(logins, c.logins) << xml;
    // As with persons, the search returns its rows as XML alone and adds no items to the list.
    EXPECT_EQ(As<cSiteUsers>(obj).Count(), 0);
  }
  auto obj = Create("cSiteUsers");
  std::string xml = As<cSiteUsers>(obj).LoadBySearchCriteria("Ann");
  EXPECT_NE(xml.find("PersonName=\"Ann Lee\""), std::string::npos) << xml;
  // With both parts present the extension follows the number after one blank: "555" and "7" give
  // "555 Ext:7".
  EXPECT_NE(xml.find("Phone=\"555 Ext:7\""), std::string::npos);
  EXPECT_NE(xml.find("Status=\"Active\""), std::string::npos);
  const std::string sql = SiteUserSearchSql("A'x", "", "", "bob", "e@x", "", "7", "Acme");
  for (const char* text : {"A'x", "bob", "e@x", "Acme"}) {
    EXPECT_EQ(sql.find(text), std::string::npos) << text;
  }
  // With all eight criteria empty the SQL does not mention Client at all, so a condition on the
  // client's name or id cannot have slipped in. The search is case-sensitive and would also catch
  // the word inside a longer column name.
  EXPECT_EQ(SiteUserSearchSql("", "", "", "", "", "", "", "").find("Client"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Permissions, links and access flags

class PermissionsTest : public ListsTest {
 protected:
  // Three of the permissions share their names with access flags; "Reports" has no flag and shows
  // up only in lists of permissions. Tests below count on exactly these four, and on keys that
  // rise in the order of insertion.
  void SetUp() override {
    ListsTest::SetUp();
    if (HasFatalFailure()) return;
    client_ = InsertClient("Acme");
    person_ = InsertPerson("'Ann', NULL, 'Lee', 1");
    user_ = SaveSiteUser(person_, "ann", "pw");
    tenant_ = InsertPermission("Tenant");
    lease_ = InsertPermission("Lease");
    perm_ = InsertPermission("Permission");
    other_ = InsertPermission("Reports");
  }
  // Reads the link table directly, so the result does not depend on the classes under test. Each
  // row becomes "permission/person/client " with an absent id shown as NULL: permission 2 held for
  // person 5 reads "2/5/NULL ". The ORDER BY makes the joined text comparable as a whole.
  std::string Links(const std::string& where = "1 = 1") {
    std::string out;
    for (const auto& row :
         db().Query("SELECT fkPermissionID, fkPersonID, fkClientID FROM SiteUserPermission WHERE " +
                    where + " ORDER BY fkPermissionID, fkPersonID, fkClientID")) {
      out += row[0] + "/" + row[1] + "/" + row[2] + " ";
    }
    return out;
  }
  int client_ = 0, person_ = 0, user_ = 0, tenant_ = 0, lease_ = 0, perm_ = 0, other_ = 0;
};

// A set belongs to a site user and either a person or a client. Saving one replaces the links of
// that scope only, so the person's sets and the company's set must not disturb each other.
TEST_F(PermissionsTest, APermissionSetReplacesTheLinksOfItsScope) {
  auto obj = Create("cSiteUserPermission");
  auto& link = As<cSiteUserPermission>(obj);
  const std::string u = std::to_string(user_), p = std::to_string(person_),
                    c = std::to_string(client_);
  auto commands = Traced([&] {
    // The list has a blank after its first comma and names the tenant permission twice. With keys
    // 1 and 2 it reads "1, 2,1" and must leave two links, not three.
    link.SavePermissions(
        std::to_string(tenant_) + ", " + std::to_string(lease_) + "," + std::to_string(tenant_), u,
        p);
  });
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].text, "Q5_SiteUserPermissionSavePermissions");
  EXPECT_EQ(commands[0].parameters, "@Permissions,@SiteUserID,@PersonID");
  // SavePermissionSet closes its command with EndCommand, so the object holds neither a command
  // nor a recordset between calls and can be used again for the next set.
  EXPECT_EQ(link.command(), nullptr);
  EXPECT_EQ(link.recordset(), nullptr);
  EXPECT_EQ(Links(), std::to_string(tenant_) + "/" + p + "/NULL " + std::to_string(lease_) + "/" +
                         p + "/NULL ");
  // The company link has a client and no person. The person's set saved next replaces the tenant
  // and lease links with a single one, while this link stays. That second set also shows that
  // blanks around a number are accepted.
  link.SaveCompanyPermissions(std::to_string(other_), u, c);
  link.SavePermissions(" " + std::to_string(perm_) + " ", u, p);
  EXPECT_EQ(Links(), std::to_string(perm_) + "/" + p + "/NULL " + std::to_string(other_) +
                         "/NULL/" + c + " ");
  // An empty set is valid and means no permissions: it removes the person's last link and leaves
  // the company's in place.
  link.SavePermissions("", u, p);
  EXPECT_EQ(Links(), std::to_string(other_) + "/NULL/" + c + " ");
  // Saving a set works on many links at once and loads none of them into the object, so its own
  // key is still 0.
  EXPECT_EQ(link.Key(), 0);
  EXPECT_TRUE(Sink().entries().empty());
}

TEST_F(PermissionsTest, AMalformedSetFailsAndChangesNothing) {
  auto obj = Create("cSiteUserPermission");
  auto& link = As<cSiteUserPermission>(obj);
  const std::string u = std::to_string(user_), p = std::to_string(person_);
  // A valid set goes in first so that there is something to lose. If a failing call removed the
  // old links before it noticed the bad input, the comparison with this state would show it.
  link.SavePermissions(std::to_string(tenant_), u, p);
  const std::string before = Links();
  // The first six cases are lists that cannot be read: an empty entry, a trailing comma, foreign
  // text, a sign, a fraction, and a number beyond the 32-bit limit of 2147483647. The others are
  // well formed in the list but carry an id that is empty, not numeric or without a record.
  struct Case {
    std::string permissions, site_user, person;
  } cases[] = {
      {"1,,2", u, p},
      {std::to_string(lease_) + ",", u, p},
      {"1;DELETE FROM SiteUserPermission", u, p},
      {"-1", u, p},
      {"1.5", u, p},
      {"99999999999", u, p},
      {"999", u, p},                        // no such permission
      {std::to_string(lease_), "", p},      // an empty id
      {std::to_string(lease_), "abc", p},   // an id that is no number
      {std::to_string(lease_), u, "9999"},  // no such person
      {std::to_string(lease_), "9999", p},  // no such site user
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.permissions + "|" + c.site_user + "|" + c.person);
    // The log grows across the cases, so each one is measured against the count just before its
    // call; exactly one new entry shows that a failure is reported once and not again on its way
    // out.
    const auto logged = Sink().entries().size();
    automation::Error e =
        Caught([&] { link.SavePermissions(c.permissions, c.site_user, c.person); });
    // The highest bit of this value is set, so as a signed 32-bit number it is negative; the cast
    // lets it be compared in its hexadecimal form.
    EXPECT_EQ(static_cast<std::uint32_t>(e.number()), 0x800403E9u);
    EXPECT_EQ(e.source(), "SiteUserPermission.SavePermissions");
    EXPECT_EQ(Sink().entries().size(), logged + 1);
    EXPECT_EQ(Links(), before);
  }
  // Both methods share SavePermissionSet, and only the label they pass in tells their failures
  // apart. The source must therefore name the company method here.
  automation::Error e = Caught([&] { link.SaveCompanyPermissions("x", u, "1"); });
  EXPECT_EQ(e.source(), "SiteUserPermission.SaveCompanyPermissions");
}

TEST_F(PermissionsTest, TheLinkListsReadTheirOwnColumns) {
  auto obj = Create("cSiteUserPermission");
  const std::string u = std::to_string(user_), p = std::to_string(person_);
  As<cSiteUserPermission>(obj).SavePermissions(std::to_string(lease_), u, p);

  auto list_obj = Create("cSiteUserPermissions");
  auto& list = As<cSiteUserPermissions>(list_obj);
  // This loader uses the ordinary link row. The permission's name arrives in a column called
  // "Permission" but is stored as PermissionValue, so the flag of that same name must stay false.
  // PermissionChecked is not among the link columns and stays empty.
  list.RunLoader("LoadByfkSiteUserID", {Variant(user_)});
  ASSERT_EQ(list.Count(), 1);
  auto& link = dynamic_cast<cSiteUserPermission&>(*list.ItemObject(1));
  EXPECT_GT(link.Key(), 0);
  EXPECT_EQ(link.Value("fkPermissionID"), Variant(lease_));
  EXPECT_EQ(TextOf(link, "PermissionValue"), "Lease");
  EXPECT_EQ(TextOf(link, "PermissionChecked"), "");
  EXPECT_EQ(link.Value("Permission"), Variant(false)) << "the name never reaches the flag";

  // Every permission, with the one held for the person checked.
  list.LoadByfkSiteUserIDfkPersonID(user_, person_);
  // The checked loaders list every permission, not just those held, so a page can draw all the
  // boxes: one link exists, yet four rows come back.
  ASSERT_EQ(list.Count(), 4);
  // Keyed by name, so the comparison does not depend on the order of the rows.
  std::map<std::string, std::string> checked;
  for (std::int32_t i = 1; i <= list.Count(); ++i) {
    auto& item = dynamic_cast<cSiteUserPermission&>(*list.ItemObject(i));
    checked[TextOf(item, "PermissionValue")] = TextOf(item, "PermissionChecked");
  }
  EXPECT_EQ(checked,
            (std::map<std::string, std::string>{
                {"Lease", "checked"}, {"Permission", ""}, {"Reports", ""}, {"Tenant", ""}}));
  // Held for the person, not for a client company.
  list.LoadByfkSiteUserIDfkClientID(user_, client_);
  // The only link was saved for a person and has no client, so asking for the same site user with
  // a client must leave every row unchecked.
  for (std::int32_t i = 1; i <= list.Count(); ++i) {
    EXPECT_EQ(TextOf(dynamic_cast<cSiteUserPermission&>(*list.ItemObject(i)), "PermissionChecked"),
              "");
  }
  list.RunLoader("LoadByfkPermissionID", {Variant(lease_)});
  EXPECT_EQ(list.Count(), 1);
  list.Load();
  EXPECT_EQ(list.Count(), 1);

  // Deleting the permission takes its links with it.
  auto permission = Create("cPermission");
  // The link is removed by deleting its permission, not by a call on the link itself; the list
  // that still had one item then loads as empty.
  As<cPermission>(permission).Delete(lease_);
  list.Load();
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(PermissionsTest, TheAccessFlagsFollowThePermissionsHeld) {
  auto obj = Create("cSiteUserPermission");
  As<cSiteUserPermission>(obj).SavePermissions(
      std::to_string(tenant_) + "," + std::to_string(perm_), std::to_string(user_),
      std::to_string(person_));
  auto list_obj = Create("cSiteUserPermissions");
  auto& list = As<cSiteUserPermissions>(list_obj);
  // This loader returns one row with sixteen flags for the site user instead of one row per link.
  // ReadRowAccess fills the flags only, so the key, the site user id and the permission name
  // asserted below keep their initial values.
  list.AccessLoadByfkSiteUserID(user_);
  ASSERT_EQ(list.Count(), 1);
  auto& access = dynamic_cast<cSiteUserPermission&>(*list.ItemObject(1));
  for (const char* flag : {"Tenant", "Plot", "Lease", "WorkOrder", "Invoice", "Vendor", "Property",
                           "Company", "SiteUser", "SitePlanAdmin", "MaterialsUsed", "SymbolMapping",
                           "AddressBook", "Permission", "ClientSitePlan", "InspectionForm"}) {
    // Only the two permissions saved above may be set. Checking all sixteen flags also catches a
    // value that lands in its neighbour, which could happen if the reading order and the columns
    // of the row drifted apart.
    const bool held = std::string(flag) == "Tenant" || std::string(flag) == "Permission";
    EXPECT_EQ(access.Value(flag), Variant(held)) << flag;
  }
  EXPECT_EQ(access.Key(), 0);
  EXPECT_EQ(access.Value("fkSiteUserID"), Variant(0));
  EXPECT_EQ(TextOf(access, "PermissionValue"), "") << "the flag never reaches the name";

  // An id without a site user gives no row at all, not a row with every flag false, so a caller
  // has to check the count before taking the first item.
  list.AccessLoadByfkSiteUserID(user_ + 100);
  EXPECT_EQ(list.Count(), 0);
}

// Options() is virtual, so a test that needs other database options needs a fixture of its own.
// This one keeps the permission data of its base and takes a DatabaseOptions with default values.
class AccessRowsTest : public PermissionsTest {
 protected:
  zv::testing::DatabaseOptions Options() override { return {}; }
};

TEST_F(AccessRowsTest, ANullFlagReadsFalseAndTheOthersAsTheyCome) {
  ReplaceProcedure("Q5_SiteUserPermissionsAccessLoadByfkSiteUserID",
                   "SELECT NULL AS Tenant, 1 AS Plot, 1 AS Permission, 'x' AS PermissionValue, "
                   "5 AS pkSiteUserPermissionID UNION ALL SELECT 1, 0, 0, 'y', 6;");
  auto list_obj = Create("cSiteUserPermissions");
  auto& list = As<cSiteUserPermissions>(list_obj);
  list.AccessLoadByfkSiteUserID(1);
  ASSERT_EQ(list.Count(), 2);
  auto& first = dynamic_cast<cSiteUserPermission&>(*list.ItemObject(1));
  // A NULL flag fails its conversion alone and keeps the initial false. Reading continues, so Plot
  // and Permission behind it still get their values.
  EXPECT_EQ(first.Value("Tenant"), Variant(false));
  EXPECT_EQ(first.Value("Plot"), Variant(true));
  EXPECT_EQ(first.Value("Permission"), Variant(true));
  EXPECT_EQ(first.Key(), 0);
  auto& second = dynamic_cast<cSiteUserPermission&>(*list.ItemObject(2));
  // The second row reverses the first in Tenant and Plot, which shows that each row is read into
  // an item of its own and the earlier NULL has no lasting effect.
  EXPECT_EQ(second.Value("Tenant"), Variant(true));
  EXPECT_EQ(second.Value("Plot"), Variant(false));
}

TEST_F(PermissionsTest, APermissionListLoadsEveryPermissionByName) {
  auto obj = Create("cPermissions");
  auto& list = As<cPermissions>(obj);
  list.Load();
  ASSERT_EQ(list.Count(), 4);
  // Lease was inserted after Tenant but comes first, so the order follows the name and not the
  // key.
  EXPECT_EQ(TextOf(dynamic_cast<cPermission&>(*list.ItemObject(1)), "Permission"), "Lease");
  db().Exec("DELETE FROM Permission");
  list.Load();
  EXPECT_EQ(list.Count(), 0);
}

// ---------------------------------------------------------------------------
// Navigation menus

TEST(MenuChoiceTest, EveryNavChoosesItsMenuExactly) {
  // ChooseMenu depends on its argument alone, so this runs without a database fixture. An empty
  // parameter means that the procedure takes no third value. Keys match exactly: "client" in lower
  // case and "Client " with a blank both fall back to the home menu, as do an empty and an unknown
  // key.
  struct Case {
    const char* nav;
    const char* procedure;
    const char* parameter;
  } cases[] = {
      {"Home", "Q5_NavigationsLoadHome", ""},
      {"UserProfile", "Q5_NavigationsLoadHome", ""},
      {"PropertyManagement", "Q5_NavigationsLoadPropertyManagement", ""},
      {"ClientSitePlan", "Q5_NavigationsLoadPropertyManagement", ""},
      {"Parts", "Q5_NavigationsLoadPropertyManagement", ""},
      {"Client", "Q5_NavigationsLoadClient", "@Type"},
      {"User", "Q5_NavigationsLoadClient", "@Type"},
      {"SitePlan", "Q5_NavigationsLoadClient", "@Type"},
      {"SitePlanType", "Q5_NavigationsLoadClient", "@Type"},
      {"WorkOrder", "Q5_NavigationsLoadClient", "@Type"},
      {"Invoice", "Q5_NavigationsLoadClient", "@Type"},
      {"Tenant", "Q5_NavigationsLoadClient", "@Type"},
      {"Lease", "Q5_NavigationsLoadClient", "@Type"},
      {"Plot", "Q5_NavigationsLoadClient", "@Type"},
      {"Vendor", "Q5_NavigationsLoadClient", "@Type"},
      {"Permission", "Q5_NavigationsLoadClient", "@Type"},
      {"PropertyNoGroup", "Q5_NavigationsLoadProperty", "@PropertyID"},
      {"PropertyNoSubGroup", "Q5_NavigationsLoadProperty", "@PropertyID"},
      {"Property", "Q5_NavigationsLoadProperty", "@PropertyID"},
      {"PropertyGroup", "Q5_NavigationsLoadPropertyGroup", "@PropertyGroupID"},
      {"PropertySubGroup", "Q5_NavigationsLoadPropertySubGroup", "@PropertySubGroupID"},
      {"", "Q5_NavigationsLoadHome", ""},
      {"home", "Q5_NavigationsLoadHome", ""},
      {"client", "Q5_NavigationsLoadHome", ""},
      {"Client ", "Q5_NavigationsLoadHome", ""},
      {"Anything", "Q5_NavigationsLoadHome", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nav);
    MenuChoice m = ChooseMenu(c.nav);
    // Both members are C strings, so STREQ compares their characters; EXPECT_EQ would compare the
    // pointers.
    EXPECT_STREQ(m.procedure, c.procedure);
    EXPECT_STREQ(m.parameter, c.parameter);
  }
}

class NavigationsTest : public ListsTest {};

// Where the test above checks the choice alone, this one follows it through Load to the command.
// The client and site user ids come first in every menu, and at most one further parameter
// follows, depending on the menu chosen.
TEST_F(NavigationsTest, EachNavReachesItsProcedureWithItsParameters) {
  const int client = InsertClient("Acme");
  struct Case {
    const char* nav;
    const char* procedure;
    const char* parameters;
  } cases[] = {
      {"", "Q5_NavigationsLoadHome", "@ClientID,@SiteUserID"},
      {"UserProfile", "Q5_NavigationsLoadHome", "@ClientID,@SiteUserID"},
      {"Parts", "Q5_NavigationsLoadPropertyManagement", "@ClientID,@SiteUserID"},
      {"Tenant", "Q5_NavigationsLoadClient", "@ClientID,@SiteUserID,@Type"},
      {"Permission", "Q5_NavigationsLoadClient", "@ClientID,@SiteUserID,@Type"},
      {"Property", "Q5_NavigationsLoadProperty", "@ClientID,@SiteUserID,@PropertyID"},
      {"PropertyGroup", "Q5_NavigationsLoadPropertyGroup",
       "@ClientID,@SiteUserID,@PropertyGroupID"},
      {"PropertySubGroup", "Q5_NavigationsLoadPropertySubGroup",
       "@ClientID,@SiteUserID,@PropertySubGroupID"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nav);
    auto obj = Create("cNavigations");
    auto& menu = As<cNavigations>(obj);
    // The last three arguments are the ids of the property, the group and the subgroup. All three
    // are passed every time, but the parameter names show that at most one reaches the procedure.
    // "Tenant" sends @Type and none of them.
    auto commands = Traced([&] { menu.Load(client, 3, c.nav, 4, 5, 6); });
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].type, "StoredProc");
    EXPECT_EQ(commands[0].text, c.procedure);
    EXPECT_EQ(commands[0].parameters, c.parameters);
    EXPECT_GT(menu.Count(), 0);
    EXPECT_EQ(menu.command(), nullptr);
    EXPECT_EQ(menu.recordset(), nullptr);
  }
}

TEST_F(NavigationsTest, TheMenusCarryTheRecordsOfTheClient) {
  const int client = InsertClient("Acme");
  const int stranger = InsertClient("Stranger");
  db().Exec("INSERT INTO PropertyGroup (fkClientID, PropertyGroup) VALUES (" +
            std::to_string(client) + ", 'North'), (" + std::to_string(stranger) + ", 'Secret')");
  // One INSERT added two groups and LastKey returns the later one, 'Secret', so North is the key
  // just before it.
  const int north = LastKey("PropertyGroup", "pkPropertyGroupID") - 1;
  db().Exec("INSERT INTO PropertySubGroup (fkPropertyGroupID, PropertySubGroup) VALUES (" +
            std::to_string(north) + ", 'Mall')");
  const int mall = LastKey("PropertySubGroup", "pkPropertySubGroupID");
  const int plaza = Insert("Property", "pkPropertyID",
                           "fkClientID, fkPropertyGroupID, fkPropertySubGroupID, Property",
                           std::to_string(client) + ", " + std::to_string(north) + ", " +
                               std::to_string(mall) + ", 'Plaza'");

  // The text of one column over every item, joined.
  auto column = [](cNavigations& menu, const char* name) {
    // Each value ends in a semicolon, so a search for "Plaza;" needs the value to end there and
    // would not accept "Plaza East".
    std::string out;
    for (std::int32_t i = 1; i <= menu.Count(); ++i) {
      auto& row = dynamic_cast<cNavigation&>(*menu.ItemObject(i));
      EXPECT_EQ(row.Key(), 0) << "a menu row reads no key";
      out += automation::ToText(row.Value(name)) + ";";
    }
    return out;
  };
  auto obj = Create("cNavigations");
  auto& menu = As<cNavigations>(obj);
  menu.Load(client, 1, "PropertyManagement", 0, 0, 0);
  // Both groups are in the same table, so finding North without Secret shows that the menu is
  // limited to the client passed in.
  EXPECT_NE(column(menu, "PropertyGroup").find("North"), std::string::npos);
  EXPECT_EQ(column(menu, "PropertyGroup").find("Secret"), std::string::npos);

  menu.Load(client, 1, "PropertyNoGroup", plaza, 0, 0);
  EXPECT_NE(column(menu, "Property").find("Plaza;"), std::string::npos);
  EXPECT_NE(column(menu, "PropertySubGroup").find("Mall;"), std::string::npos);
  // The property exists but belongs to the other client. Its id alone must not be enough to bring
  // its name into the stranger's menu.
  menu.Load(stranger, 1, "Property", plaza, 0, 0);
  EXPECT_EQ(column(menu, "Property").find("Plaza"), std::string::npos);

  // The key sits in the sixth argument here and in the fifth for the group below; the unused ids
  // are 0. Swapping the two positions would look up a subgroup by a group's key.
  menu.Load(client, 1, "PropertySubGroup", 0, 0, mall);
  EXPECT_NE(column(menu, "Property").find("Plaza;"), std::string::npos);
  menu.Load(client, 1, "PropertyGroup", 0, north, 0);
  EXPECT_NE(column(menu, "PropertySubGroup").find("Mall;"), std::string::npos);

  menu.Load(client, 1, "Tenant", 0, 0, 0);
  // A page's menu holds the entry for its own type beside general ones: "Client" and "Tenant"
  // appear, while "Lease", an entry of another type, does not.
  const std::string navs = column(menu, "nav");
  EXPECT_NE(navs.find("Client;"), std::string::npos);
  EXPECT_NE(navs.find("Tenant;"), std::string::npos);
  EXPECT_EQ(navs.find("Lease;"), std::string::npos);
}

class EmptyMenuTest : public NavigationsTest {};

TEST_F(EmptyMenuTest, AMenuWithoutRowsIsEmptyAndAFailureReports) {
  // Without navigation rows the procedure still runs and returns nothing, which must give an empty
  // list and no error.
  db().Exec("DELETE FROM Navigation");
  auto obj = Create("cNavigations");
  auto& menu = As<cNavigations>(obj);
  menu.Load(1, 1, "Home", 0, 0, 0);
  EXPECT_EQ(menu.Count(), 0);
  // Removing the procedure's entry makes the next call fail in the database, so the error path of
  // Load can be tested. The failure carries the label "Navigations.Load" and leaves no items
  // behind.
  db().Exec("DELETE FROM sys_procedures WHERE name = 'Q5_NavigationsLoadClient'");
  automation::Error e = Caught([&] { menu.Load(1, 1, "Client", 0, 0, 0); });
  EXPECT_EQ(static_cast<std::uint32_t>(e.number()), 0x800403E9u);
  EXPECT_EQ(e.source(), "Navigations.Load");
  EXPECT_EQ(menu.Count(), 0);
}

}  // namespace
}  // namespace zv::people
