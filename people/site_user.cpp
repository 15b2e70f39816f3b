/*
 * Describes the site-user record and its list to the core through two constant tables, and adds
 * what the tables cannot express: the login check, the list by login and the person search. A
 * late-bound call enters through a table's lambda and goes on to the typed method, so both kinds
 * of caller run the same code. Authenticate works on the object's shared command and recordset,
 * from preparing through reading to ending the operation, and its row replaces the object's
 * fields. The search is made of two halves, an SQL text with markers and a list of values, which
 * must agree in number and order.
 */
#include "people/people.h"

namespace zv::people {
namespace {

using core::CollectionClass;
using core::EntityClass;
using core::Method;
using core::OptionalText;
namespace col = core::col;
namespace loader = core::loader;

// The column lists are kept in step by hand. Client is read last but does not appear in
// parameter_order, because it is marked NotSent, and the login procedure's list repeats
// read_order. A column added to the record has to be considered in all of these places.
const EntityClass<cSiteUser> kSiteUser{
    {
        .class_name = "cSiteUser",
        .columns =
            {
                col::Key("pkSiteUserID"),
                col::Long("fkPersonID"),
                col::Long("fkClientID").Nullable(),
                col::String("Login"),
                // The password to store or check. The procedures answer it as
                // "" and keep only a hash, so a loaded site user holds none.
                col::String("Password"),
                col::TextDate("DateCreated").WithFormatDate(),
                // The login's client, as the procedures join it in.
                col::String("Client").ReadOnly().NotSent().KeptBySetup(),
                col::Boolean("IsActive"),
                col::TextDate("DateActiveChanged").WithFormatDate(),
            },
        .read_order = {"pkSiteUserID", "fkPersonID", "fkClientID", "Login", "Password",
                       "DateCreated", "IsActive", "DateActiveChanged", "Client"},
        .parameter_order = {"pkSiteUserID", "fkPersonID", "fkClientID", "Login", "Password",
                            "DateCreated", "IsActive", "DateActiveChanged"},
        .text_date_setup = "False",
        .own_procedures = {{"Q5_SiteUserLoadByLoginPassword",
                            {"@Login", "@Password"},
                            {"pkSiteUserID", "fkPersonID", "fkClientID", "Login", "Password",
                             "DateCreated", "IsActive", "DateActiveChanged", "Client"},
                            false}},
    },
    {
        Method<cSiteUser>("Authenticate",
                          [](cSiteUser& u, std::span<Variant> a) {
                            return Variant(u.Authenticate(OptionalText(a, 0), OptionalText(a, 1)));
                          })
            .WithHandler()
            .After("Load"),
    }};

// The three plain loaders come from the table. The two members below are methods because they run
// SQL texts built in this class instead.
const CollectionClass<cSiteUsers> kSiteUsers{
    {
        .class_name = "cSiteUsers",
        .item_class = "cSiteUser",
        .loaders = {loader::Load(), loader::ByKey("fkPersonID"), loader::ByKey("fkClientID")},
    },
    {
        Method<cSiteUsers>("LoadByLogin",
                           [](cSiteUsers& c, std::span<Variant> a) {
                             c.LoadByLogin(core::RequiredText(a, 0));
                             return Variant();
                           }),
        Method<cSiteUsers>("LoadBySearchCriteria",
                           [](cSiteUsers& c, std::span<Variant> a) {
                             // Positions follow the declaration in the header: 5 is
                             // IncludeInactive, 6 is ClientID and 7 is Client. All eight are
                             // texts, so the compiler would not notice two that were swapped.
                             return Variant(c.LoadBySearchCriteria(
                                 OptionalText(a, 0), OptionalText(a, 1), OptionalText(a, 2),
                                 OptionalText(a, 3), OptionalText(a, 4), OptionalText(a, 5),
                                 OptionalText(a, 6), OptionalText(a, 7)));
                           }),
    }};

}  // namespace

cSiteUser::cSiteUser() : EntityObject(kSiteUser) {}

// The password is not compared here: the procedure gets both values, and the presence of a row is
// the whole answer. The early return stands before PrepareCommand, so an incomplete pair touches
// neither the command nor the fields.
bool cSiteUser::Authenticate(const Text& Login, const Text& Password) {
  try {
    // An argument left empty falls back to what the object holds.
    const Text login = Login.empty() ? TextOf("Login") : Login;
    // The fallback serves an object whose properties were set by the caller. A record that was
    // just loaded holds "" as its password, so calling this on it without a password ends with
    // false on the next line.
    const Text password = Password.empty() ? TextOf("Password") : Password;
    if (login.empty() || password.empty()) return false;
    PrepareCommand("Q5_SiteUserLoadByLoginPassword");
    command_->Parameters()["@Login"].Value(Variant(login));
    command_->Parameters()["@Password"].Value(Variant(password));
    OpenRecordset();
    // Bof and Eof are both true for an empty result alone. With a row to stand on, Eof is false
    // and the login is accepted.
    const bool accepted = !(recordset_->Bof() && recordset_->Eof());
    if (accepted) {
      // The accepted user's record, not what a reused object held before
      // (a previous user's client above all).
      Setup();
      // Client is marked KeptBySetup, so Setup passes over it and it has to be emptied by hand.
      Put("Client", Variant(Text()));
      ReadRow(recordset_);
    }
    // This follows ReadRow, which still takes its values from recordset_.
    EndOperation();
    return accepted;
  } catch (...) {
    // Fail raises, so this path needs no return value.
    Fail("SiteUser.Authenticate");
  }
}

cSiteUsers::cSiteUsers() : PeopleCollection(kSiteUsers) {}

// For the login O'Neil the text contains WHERE Login = 'O''Neil'. An empty login drops the
// condition, and the whole table is selected.
Text SiteUserLoginSql(const Text& Login) {
  Text sql = "SET NOCOUNT ON; SELECT * FROM SiteUser ";
  if (!Login.empty()) sql += "WHERE Login = '" + core::DoubleQuotes(Login) + "' ";
  return sql + ";SET NOCOUNT OFF;";
}

// The login is already part of the text, so there is no marker to fill and the parameter list is
// empty.
void cSiteUsers::LoadByLogin(const Text& Login) {
  LoadText(SiteUserLoginSql(Login), {});
}

// Each criterion that is not empty adds one condition with one "?", in the order of the lines
// below; the active test has no marker. With FirstName "An", ClientID "7" and IncludeInactive ""
// the conditions are IsActive = 1, FirstName LIKE ? + '%' and pkClientID = ?, to be filled with
// "An" and "7".
Text SiteUserSearchSql(const Text& FirstName, const Text& MiddleName, const Text& LastName,
                       const Text& User, const Text& Email, const Text& IncludeInactive,
                       const Text& ClientID, const Text& Client) {
  std::vector<Text> conditions;
  if (ActiveOnly(IncludeInactive)) conditions.push_back("SiteUser.IsActive = 1");
  if (!FirstName.empty()) conditions.push_back("Person.FirstName LIKE ? + '%'");
  if (!MiddleName.empty()) conditions.push_back("Person.MiddleName LIKE ? + '%'");
  if (!LastName.empty()) conditions.push_back("Person.LastName LIKE ? + '%'");
  if (!User.empty()) conditions.push_back("SiteUser.Login = ?");
  if (!Email.empty()) conditions.push_back("Person.Email LIKE '%' + ? + '%'");
  if (!ClientID.empty()) conditions.push_back("Client.pkClientID = ?");
  if (!Client.empty()) conditions.push_back("Client.[Name] LIKE '%' + ? + '%'");
  // The Client table is joined just when a condition names it. Those conditions also drop the site
  // users without a client, although the join is an outer one.
  const bool client = !ClientID.empty() || !Client.empty();
  // In SQL a null joined to a text gives null, so the CASE parts keep a missing middle name from
  // wiping out the whole name: Ann Lee gives "Ann Lee" and "Lee, Ann". The rows pass through
  // #Person so that FOR XML AUTO sees one table and names each element after its alias, Person.
  return "SET NOCOUNT ON; "
         "SELECT DISTINCT TOP 1000 Person.pkPersonID, "
         "Person.FirstName + ' ' + CASE WHEN Person.MiddleName IS NULL THEN '' "
         "ELSE Person.MiddleName + ' ' END + Person.LastName AS PersonName, "
         "Person.LastName + ', ' + Person.FirstName + CASE WHEN Person.MiddleName IS NULL "
         "THEN '' ELSE ' ' + Person.MiddleName END AS SortPersonName, "
         "Person.Email, "
         "CASE WHEN isnull(Person.PhoneExt, '') = '' THEN Person.Phone "
         "ELSE Person.Phone + ' Ext:' + Person.PhoneExt END AS Phone, "
         "SiteUser.Login, "
         "CASE WHEN SiteUser.IsActive = 1 THEN 'Active' "
         "WHEN SiteUser.IsActive = 0 THEN 'Inactive' END AS Status "
         "INTO #Person "
         "FROM Person INNER JOIN SiteUser ON Person.pkPersonID = SiteUser.fkPersonID " +
         Text(client ? "LEFT OUTER JOIN Client ON Client.pkClientID = SiteUser.fkClientID " : "") +
         WhereClause(conditions) +
         "; SELECT * FROM #Person AS Person FOR XML AUTO; SET NOCOUNT OFF";
}

Text cSiteUsers::LoadBySearchCriteria(const Text& FirstName, const Text& MiddleName,
                                      const Text& LastName, const Text& User, const Text& Email,
                                      const Text& IncludeInactive, const Text& ClientID,
                                      const Text& Client) {
  std::vector<Text> values;
  // This order must be that of the markers in SiteUserSearchSql, and the test for emptiness must
  // be the same. IncludeInactive is left out because its condition takes no value.
  for (const Text* v : {&FirstName, &MiddleName, &LastName, &User, &Email, &ClientID, &Client}) {
    if (!v->empty()) values.push_back(*v);
  }
  return SearchText(SiteUserSearchSql(FirstName, MiddleName, LastName, User, Email, IncludeInactive,
                                      ClientID, Client),
                    values);
}

}  // namespace zv::people
