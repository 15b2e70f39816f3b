// People and site access: persons (employees and the contacts of vendors and
// tenants), the site users who log in to the web site, the named permissions,
// each site user's permission links and access flags, and the rows of the web
// site's navigation menus, each as a record class and a list class.
//
// Every class follows the entity or the collection contract of the core; what
// is declared here is what a class does beyond it. Pages reach the classes by
// ProgID ("Ziveviza.cPerson", ...). Objects are used by one thread at a time.
#pragma once

#include <cstdint>

#include "core/collection.h"
#include "core/entity.h"
#include "people/support.h"

namespace zv::people {

using automation::Text;
using automation::Variant;

// One person of a client company. Its save sends "@DateActiveChanged" only
// while that date text is not "".
class cPerson final : public core::EntityObject {
 public:
  cPerson();
  // FirstName, MiddleName and LastName joined by blanks, each pair of blanks
  // made one in a single pass, blanks trimmed from both ends.
  Text FullName() const;
};

// The persons: all (Load), by name and phone, by client, and the person search.
class cPersons final : public PeopleCollection {
 public:
  cPersons();
  // The persons whose first and last names equal the arguments and whose
  // middle name and phone equal theirs ("" matching only empty or null).
  // Every value goes to the command as a parameter. No handler. Late-bound,
  // every argument of the two loaders is required (error 449 at the call).
  void LoadByNamePhone(const Text& FirstName, const Text& MiddleName, const Text& LastName,
                       const Text& Phone);
  // The persons of the client whose key ClientID holds, by first and last
  // name; a text that is no number fails with the database's error.
  void LoadByClientID(const Text& ClientID);
  // At most 1000 persons by name prefixes, client and kind as "<xml>...</xml>";
  // only active ones unless IncludeInactive is other than "" and "0". The
  // list stays empty. No handler.
  Text LoadBySearchCriteria(const Text& FirstName = "", const Text& MiddleName = "",
                            const Text& LastName = "", const Text& IncludeInactive = "",
                            const Text& ClientID = "", const Text& ContactType = "");
};

// One login of the web site.
class cSiteUser final : public core::EntityObject {
 public:
  cSiteUser();
  // Whether the login and password (the arguments, or for an empty one the
  // object's own) name an active site user. True: the object holds that site
  // user, starting from the defaults. False (also for an empty login or
  // password, when no connection is made): nothing changes. A failure of the
  // database reports under "SiteUser.Authenticate" and raises 0x800403E9.
  bool Authenticate(const Text& Login = "", const Text& Password = "");
};

// The site users: all, by person, by client, by login, and the search.
class cSiteUsers final : public PeopleCollection {
 public:
  cSiteUsers();
  // Every site user whose login equals Login (every one for ""). The login
  // enters the text only inside a quoted literal with its quotes doubled;
  // late-bound it is required (error 449 at the call).
  void LoadByLogin(const Text& Login);
  // At most 1000 persons with logins as "<xml>...</xml>"; every criterion
  // goes to the command as a parameter. The list stays empty. No handler.
  Text LoadBySearchCriteria(const Text& FirstName = "", const Text& MiddleName = "",
                            const Text& LastName = "", const Text& User = "",
                            const Text& Email = "", const Text& IncludeInactive = "",
                            const Text& ClientID = "", const Text& Client = "");
};

// One named permission.
class cPermission final : public core::EntityObject {
 public:
  cPermission();
};

// Every permission.
class cPermissions final : public core::EntityCollection {
 public:
  cPermissions();
};

// One site user's link to one permission, and the carrier of a site user's
// access flags.
class cSiteUserPermission final : public core::EntityObject {
 public:
  cSiteUserPermission();
  // Replace the links that the site user holds for the person (or the client
  // company) by the permissions that the text lists. No field changes. A
  // failure, a malformed list or an id that is no number included, reports
  // under "SiteUserPermission.SavePermissions" (".SaveCompanyPermissions").
  // Late-bound, all three arguments are required (error 449 at the call,
  // before anything runs or is reported).
  void SavePermissions(const Text& Permissions, const Text& SiteUserID, const Text& PersonID);
  void SaveCompanyPermissions(const Text& Permissions, const Text& SiteUserID,
                              const Text& fkClientID);
  // ReadRow, then the column "PermissionChecked".
  void ReadRowChecked(const ado::RecordsetPtr& rs) { ReadRowBy("ReadRowChecked", rs); }
  // The sixteen access flags of the current row and nothing else.
  void ReadRowAccess(const ado::RecordsetPtr& rs) { ReadRowBy("ReadRowAccess", rs); }

 private:
  void SavePermissionSet(const Text& procedure, const Text& scope, const Text& Permissions,
                         const Text& SiteUserID, const Text& ScopeID, const Text& label);
};

// Permission links: all, by site user, by permission, the checked lists of a
// site user for a person or a client company, and the access row.
class cSiteUserPermissions final : public core::EntityCollection {
 public:
  cSiteUserPermissions();
  void LoadByfkSiteUserIDfkPersonID(std::int32_t fkSiteUserID, std::int32_t fkPersonID) {
    RunLoader("LoadByfkSiteUserIDfkPersonID", {Variant(fkSiteUserID), Variant(fkPersonID)});
  }
  void LoadByfkSiteUserIDfkClientID(std::int32_t fkSiteUserID, std::int32_t fkClientID) {
    RunLoader("LoadByfkSiteUserIDfkClientID", {Variant(fkSiteUserID), Variant(fkClientID)});
  }
  void AccessLoadByfkSiteUserID(std::int32_t fkSiteUserID) {
    RunLoader("AccessLoadByfkSiteUserID", {Variant(fkSiteUserID)});
  }
  // The contract's row loop with the items' ReadRowChecked or ReadRowAccess.
  void ReadRowsChecked() { ReadRowsWith("ReadRowChecked"); }
  void ReadRowsAccess() { ReadRowsWith("ReadRowAccess"); }
};

// One navigation-menu row. Keeps the command of its last operation. Its
// reader never reads the key, so Load keeps the key it found a row by: a
// later Save then updates that row and Delete deletes it.
class cNavigation final : public core::EntityObject {
 public:
  cNavigation();
};

// The navigation menu of one page, chosen by its key nav.
class cNavigations final : public core::EntityCollection {
 public:
  cNavigations();
  // The menu rows of the page nav for the client, the site user and, on the
  // pages of a property, group or subgroup, that record. Failures report
  // under "Navigations.Load".
  void Load(std::int32_t ClientID, std::int32_t SiteUserID, const Text& nav, std::int32_t Tavrin,
            std::int32_t PropertyGroupID, std::int32_t PropertySubGroupID);
};

// The menu procedure that nav chooses and the third parameter it sends ("" for
// none); compared exactly, the home menu for any other text.
struct MenuChoice {
  const char* procedure;
  const char* parameter;
};
MenuChoice ChooseMenu(const Text& nav);

// The SQL texts of the searches and loaders that build their own. Caller
// values are not in them (they go as parameters), except the login of
// LoadByLogin, inside a literal with its quotes doubled.
Text PersonSearchSql(const Text& FirstName, const Text& MiddleName, const Text& LastName,
                     const Text& IncludeInactive, const Text& ClientID, const Text& ContactType);
Text SiteUserSearchSql(const Text& FirstName, const Text& MiddleName, const Text& LastName,
                       const Text& User, const Text& Email, const Text& IncludeInactive,
                       const Text& ClientID, const Text& Client);
Text SiteUserLoginSql(const Text& Login);

}  // namespace zv::people
