/*
 * Describes the person record and list to the core and builds the SQL for finding persons. Each
 * query is assembled as text with a "?" for every caller value, and the values travel beside it in
 * a separate list, so the two must agree in number and order. The exact lookups hand both to
 * LoadText, while the search hands them to SearchText and returns its XML text. FullName works
 * only on the fields the object already holds.
 */
#include "people/people.h"

namespace zv::people {
namespace {

using core::CollectionClass;
using core::EntityClass;
using core::Method;
using core::OptionalText;
using core::PropertyGet;
using core::RequiredText;
namespace col = core::col;
namespace loader = core::loader;

// The column flags decide what a save sends: DateChanged and DateCreated are read but not sent,
// and DateActiveChanged goes only while it holds text. FullName is added as a getter without a
// column behind it.
const EntityClass<cPerson> kPerson{
    {
        .class_name = "cPerson",
        .columns =
            {
                col::Key("pkPersonID"),
                col::Long("fkVendorID").Nullable(),
                col::Long("fkClientID").Nullable(),
                col::Long("fkTenantID").Nullable(),
                col::String("FirstName"),
                col::String("MiddleName").Nullable(),
                col::String("LastName"),
                col::String("Address1").Nullable(),
                col::String("Address2").Nullable(),
                col::String("City").Nullable(),
                col::String("State").Nullable(),
                col::String("PostalCode").Nullable(),
                col::String("Country").Nullable(),
                col::String("Email").Nullable(),
                col::String("Fax").Nullable(),
                col::String("Phone").Nullable(),
                col::String("PhoneExt").Nullable(),
                col::String("Gender").Nullable(),
                col::Boolean("IsActive"),
                // An empty date leaves the stored one to the procedure.
                col::TextDate("DateActiveChanged").WithFormatDate().SentWhileNotEmpty(),
                // Stamped by the database; never sent.
                col::TextDate("DateChanged").WithFormatDate().NotSent(),
                col::TextDate("DateCreated").WithFormatDate().NotSent(),
            },
        .text_date_setup = "",
    },
    {
        // Between the get and the put of FirstName.
        PropertyGet<cPerson>("FullName",
                             [](cPerson& p, std::span<Variant>) { return Variant(p.FullName()); })
            .After(core::MemberRef::Get("FirstName")),
    }};

const CollectionClass<cPersons> kPersons{
    {
        .class_name = "cPersons",
        .item_class = "cPerson",
        .loaders = {loader::Load()},
    },
    {
        Method<cPersons>("LoadByNamePhone",
                         [](cPersons& c, std::span<Variant> a) {
                           // The four arguments are taken by position and checked before
                           // LoadByNamePhone starts, so a missing one runs no query.
                           c.LoadByNamePhone(RequiredText(a, 0), RequiredText(a, 1),
                                             RequiredText(a, 2), RequiredText(a, 3));
                           return Variant();
                         }),
        Method<cPersons>("LoadByClientID",
                         [](cPersons& c, std::span<Variant> a) {
                           c.LoadByClientID(RequiredText(a, 0));
                           return Variant();
                         }),
        Method<cPersons>("LoadBySearchCriteria",
                         [](cPersons& c, std::span<Variant> a) {
                           return Variant(c.LoadBySearchCriteria(
                               OptionalText(a, 0), OptionalText(a, 1), OptionalText(a, 2),
                               OptionalText(a, 3), OptionalText(a, 4), OptionalText(a, 5)));
                         }),
    }};

}  // namespace

cPerson::cPerson() : EntityObject(kPerson) {}

Text cPerson::FullName() const {
  // An empty middle name leaves two blanks in a row here, as in "Ann" + " " + "" + " " + "Lee";
  // the pass below removes the extra one.
  const Text joined = TextOf("FirstName") + " " + TextOf("MiddleName") + " " + TextOf("LastName");
  // One left-to-right pass: each pair of blanks becomes one, without overlap.
  Text once;
  for (std::size_t i = 0; i < joined.size(); ++i) {
    once += joined[i];
    // Skips the second blank of a pair, so the next test starts behind it. Two blanks become one,
    // but three become two: the first pair gives one and the third stands alone. The bound on i +
    // 1 keeps a blank at the very end from reading past the text.
    if (joined[i] == ' ' && i + 1 < joined.size() && joined[i + 1] == ' ') ++i;
  }
  const std::size_t first = once.find_first_not_of(' ');
  // With all three names empty only a blank is left and nothing is found; without this return,
  // substr would be given npos and throw.
  if (first == Text::npos) return {};
  // The last position minus the first plus one is the length: " Lee" has first 1 and last 3, which
  // gives 3 characters.
  return once.substr(first, once.find_last_not_of(' ') - first + 1);
}

cPersons::cPersons() : PeopleCollection(kPersons) {}

// Builds text and values side by side: each branch that writes a "?" also pushes its value at
// once. For "Ann", "", "Lee", "555" the text has three placeholders and the values are Ann, Lee,
// 555. An empty first or last name gets no special case and is compared as an empty text.
void cPersons::LoadByNamePhone(const Text& FirstName, const Text& MiddleName, const Text& LastName,
                               const Text& Phone) {
  // An empty middle name or phone matches only an empty or missing one.
  std::vector<Text> values = {FirstName};
  Text sql = "SET NOCOUNT ON; SELECT * FROM Person WHERE FirstName = ? AND ";
  if (MiddleName.empty()) {
    // NULL never equals anything in SQL, so a missing middle name needs its own test beside the
    // empty one. This branch has no placeholder and must push no value.
    sql += "(MiddleName = '' OR MiddleName IS NULL) ";
  } else {
    sql += "MiddleName = ? ";
    values.push_back(MiddleName);
  }
  sql += "AND LastName = ? AND ";
  values.push_back(LastName);
  if (Phone.empty()) {
    sql += "(Phone = '' OR Phone IS NULL)";
  } else {
    sql += "Phone = ?";
    values.push_back(Phone);
  }
  sql += "; SET NOCOUNT OFF";
  LoadText(sql, values);
}

// The key is passed on as text and bound to the placeholder; this code does not convert or check
// it.
void cPersons::LoadByClientID(const Text& ClientID) {
  LoadText(
      "SET NOCOUNT ON; SELECT * FROM Person WHERE fkClientID = ? ORDER BY FirstName, LastName; "
      "SET NOCOUNT OFF",
      {ClientID});
}

// Adds a condition only for a criterion that is given. The placeholders appear in the order first
// name, middle name, last name, client, which LoadBySearchCriteria relies on when it collects the
// values. A new condition with a "?" has to be added in both functions at the same place.
Text PersonSearchSql(const Text& FirstName, const Text& MiddleName, const Text& LastName,
                     const Text& IncludeInactive, const Text& ClientID, const Text& ContactType) {
  std::vector<Text> conditions;
  // A fixed condition without a placeholder, which is why IncludeInactive is missing from the
  // bound values.
  if (ActiveOnly(IncludeInactive)) conditions.push_back("Person.IsActive = 1");
  if (!FirstName.empty()) conditions.push_back("Person.FirstName LIKE ? + '%'");
  if (!MiddleName.empty()) conditions.push_back("Person.MiddleName LIKE ? + '%'");
  if (!LastName.empty()) conditions.push_back("Person.LastName LIKE ? + '%'");
  if (!ClientID.empty()) conditions.push_back("Person.fkClientID = ?");
  // The kind is compared exactly and chooses between fixed conditions, so its text never enters
  // the SQL. An empty or unknown kind adds no condition and finds persons of every kind.
  if (ContactType == "Vendor") {
    conditions.push_back("Person.fkVendorID IS NOT NULL");
  } else if (ContactType == "Tenant") {
    conditions.push_back("Person.fkTenantID IS NOT NULL");
  } else if (ContactType == "Employee") {
    // An employee is a person with neither a vendor nor a tenant. The ContactType column below
    // uses the same rule but tests the vendor first, so a person with both is found under either
    // kind and shown as Vendor.
    conditions.push_back("Person.fkVendorID IS NULL AND Person.fkTenantID IS NULL");
  }
  // The rows go into #Person first because FOR XML AUTO nests elements by source table; reading
  // from one table under the alias Person gives flat Person elements. NOCOUNT keeps the row count
  // of the first statement from arriving ahead of the XML. The CASE around MiddleName is needed
  // since joining NULL to a text makes the whole name NULL. The outer joins keep persons without a
  // vendor or tenant. An extension "12" turns phone "555" into "555 Ext:12".
  return "SET NOCOUNT ON; "
         "SELECT DISTINCT TOP 1000 Person.pkPersonID, "
         "Person.FirstName + ' ' + CASE WHEN Person.MiddleName IS NULL THEN '' "
         "ELSE Person.MiddleName + ' ' END + Person.LastName AS PersonName, "
         "Person.LastName + ', ' + Person.FirstName + CASE WHEN Person.MiddleName IS NULL "
         "THEN '' ELSE ' ' + Person.MiddleName END AS SortPersonName, "
         "Person.Email, Person.Fax, "
         "CASE WHEN isnull(Person.PhoneExt, '') = '' THEN Person.Phone "
         "ELSE Person.Phone + ' Ext:' + Person.PhoneExt END AS Phone, "
         "CASE WHEN Person.IsActive = 1 THEN 'Active' ELSE 'Inactive' END AS Status, "
         "Person.Address1, Person.Address2, Person.City, Person.State, Person.PostalCode, "
         "Person.Country, "
         "CASE WHEN isnull(Person.Address1, '') <> '' OR isnull(Person.Address2, '') <> '' "
         "OR isnull(Person.City, '') <> '' OR isnull(Person.State, '') <> '' "
         "OR isnull(Person.PostalCode, '') <> '' THEN 'Address' ELSE '' END AS AddressHd, "
         "CASE WHEN Person.fkVendorID IS NOT NULL THEN 'Vendor' "
         "WHEN Person.fkTenantID IS NOT NULL THEN 'Tenant' ELSE 'Employee' END AS ContactType, "
         "Vendor.Name AS Vendor, Tenant.Tenant AS Tenant "
         "INTO #Person "
         "FROM Person LEFT OUTER JOIN Vendor ON Person.fkVendorID = Vendor.pkVendorID "
         "LEFT OUTER JOIN Tenant ON Person.fkTenantID = Tenant.pkTenantID " +
         WhereClause(conditions) +
         "; SELECT * FROM #Person AS Person FOR XML AUTO; SET NOCOUNT OFF";
}

Text cPersons::LoadBySearchCriteria(const Text& FirstName, const Text& MiddleName,
                                    const Text& LastName, const Text& IncludeInactive,
                                    const Text& ClientID, const Text& ContactType) {
  std::vector<Text> values;
  // Takes the values in placeholder order and drops empty ones by the same test that
  // PersonSearchSql uses. First name "An" with client "7" gives two values for two placeholders;
  // another order would bind the client to a name.
  for (const Text* v : {&FirstName, &MiddleName, &LastName, &ClientID}) {
    if (!v->empty()) values.push_back(*v);
  }
  return SearchText(
      PersonSearchSql(FirstName, MiddleName, LastName, IncludeInactive, ClientID, ContactType),
      values);
}

}  // namespace zv::people
