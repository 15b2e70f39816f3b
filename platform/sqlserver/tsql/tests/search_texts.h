// The T-SQL batches that the business objects build for their searches, built
// here step by step as the objects build them, so that the corpus tests and the
// benchmark send exactly the library's texts. Caller text enters a batch only
// through Quoted (every quote doubled) or as a validated number.
#pragma once

#include <cstdint>
#include <string>

namespace zv::sqlserver::tsql::testing {

// Every ' doubled, as the objects quote caller text inside a literal.
inline std::string Quoted(const std::string& s) {
  // Doubling keeps the text inside its literal: o'brien becomes o''brien, which the server reads
  // as o'brien again. The characters %, _ and [ are left alone, so in a LIKE they still work as
  // wildcards.
  std::string out;
  for (char c : s) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out;
}

// The flag is compared as text and not converted: "" and "0" restrict a search to active rows,
// while anything else, such as "0 ", "False" or "x", includes the inactive ones.
inline bool ActiveOnly(const std::string& include_inactive) {
  return include_inactive.empty() || include_inactive == "0";
}

// cClients.LoadBySearchCriteria(Client, IncludeInactive).
inline std::string ClientSearch(const std::string& client, const std::string& include_inactive) {
  // The criteria go into the text as literals, so this batch needs no markers.
  // ClientSearch("o'brien", "1") yields the condition Client.Name like '%o''brien%' and nothing on
  // IsActive.
  std::string t =
      "SET NOCOUNT ON; SELECT DISTINCT top 1000 Client.pkClientID, Client.[Name] as Client, case "
      "when Client.IsActive = 1 then 'active' else 'inactive' end as Status ";
  t += "FROM Client ";
  t += "WHERE ";
  // Tells whether a condition already follows WHERE. It decides both whether the name needs an AND
  // and whether WHERE must be taken back at the end.
  bool condition = false;
  if (ActiveOnly(include_inactive)) {
    t += "Client.IsActive = 1 ";
    condition = true;
  }
  if (!client.empty()) {
    if (condition) t += "AND ";
    t += "Client.Name like '%" + Quoted(client) + "%' ";
    condition = true;
  }
  // With no condition the text still ends in "WHERE ", and these 6 characters are removed, since
  // WHERE directly before ORDER BY is a syntax error. Text added between the WHERE and this line
  // without setting condition would be cut instead.
  if (!condition) t.resize(t.size() - 6);
  // The only ORDER BY on a client list here; callers can rely on name order. DISTINCT requires the
  // sort column to be in the select list, so Client.[Name] must stay there.
  return t + "ORDER BY Client.[Name] ASC FOR XML AUTO; SET NOCOUNT OFF";
}

// cPropertySubGroups.LoadByfkClientIDfkPropertyGroupID(fkClientID, fkPropertyGroupID).
inline std::string SubGroupDropDown(std::int32_t client, std::int32_t group) {
  // FOR XML AUTO names the element after the table alias, so the alias dropdown is what produces
  // <dropdown .../>. The join to PropertyGroup lets the client key restrict the answer: a group of
  // another client gives no rows. Both keys are integers and need no quoting; -1 simply matches
  // nothing.
  return "SET NOCOUNT ON; SELECT dropdown.pkPropertySubGroupID as Value, dropdown.PropertySubGroup "
         "as OptionValue FROM PropertySubGroup as dropdown INNER JOIN PropertyGroup ON "
         "dropdown.fkPropertyGroupID = PropertyGroup.pkPropertyGroupID Where "
         "PropertyGroup.fkClientID = " +
         std::to_string(client) +
         " And PropertyGroup.pkPropertyGroupID = " + std::to_string(group) +
         " ORDER BY OptionValue FOR XML AUTO; SET NOCOUNT OFF; ";
}

// cPersons.LoadBySearchCriteria: every criterion goes as a "?" text parameter;
// the markers are, in order, those of the criteria that apply.
struct PersonCriteria {
  // The member order is part of the interface: callers fill the struct by position or with
  // designated initializers, which must follow the declaration order. A member left out is empty
  // and means "no such criterion".
  std::string first = {}, middle = {}, last = {}, include_inactive = {}, client_id = {},
              contact_type = {};
};
inline std::string PersonSearch(const PersonCriteria& c) {
  // Adding null to a string gives null in T-SQL, so the CASE on MiddleName keeps a missing middle
  // name from wiping out the whole name. The joined rows go into #Person first; reading them back
  // from that single table gives one flat element per row, where AUTO could nest the elements of
  // several joined tables.
  std::string t =
      "SET NOCOUNT ON; SELECT DISTINCT TOP 1000 Person.pkPersonID, "
      "Person.FirstName + ' ' + case when Person.MiddleName is null then '' else "
      "Person.MiddleName + ' ' end + Person.LastName as PersonName, "
      "Person.LastName + ', ' + Person.FirstName + case when Person.MiddleName is null then '' "
      "else ' ' + Person.MiddleName end as SortPersonName, "
      "Person.Email, Person.Fax, "
      "case when Person.PhoneExt is null or Person.PhoneExt = '' then Person.Phone "
      "else Person.Phone + ' Ext:' + Person.PhoneExt end as Phone, "
      "case when Person.IsActive = 1 then 'Active' else 'Inactive' end as Status, "
      "Person.Address1, Person.Address2, Person.City, Person.State, Person.PostalCode, "
      "Person.Country, "
      "case when isnull(Person.Address1, '') <> '' or isnull(Person.Address2, '') <> '' "
      "or isnull(Person.City, '') <> '' or isnull(Person.State, '') <> '' "
      "or isnull(Person.PostalCode, '') <> '' then 'Address' else '' end as AddressHd, "
      "case when Person.fkVendorID is not null then 'Vendor' "
      "when Person.fkTenantID is not null then 'Tenant' else 'Employee' end as ContactType, "
      "Vendor.[Name] as Vendor, Tenant.Tenant "
      "INTO #Person FROM Person "
      "LEFT OUTER JOIN Vendor ON Person.fkVendorID = Vendor.pkVendorID "
      "LEFT OUTER JOIN Tenant ON Person.fkTenantID = Tenant.pkTenantID ";
  std::string where;
  // The first condition gets WHERE and later ones AND, so the conditions below can apply in any
  // combination, and with none the WHERE is absent.
  auto add = [&](const std::string& condition) {
    where += (where.empty() ? "WHERE " : "AND ") + condition + " ";
  };
  if (ActiveOnly(c.include_inactive)) add("Person.IsActive = 1");
  // The order of these calls fixes the order of the "?" places, and so the order in which the
  // caller must supply markers: first, middle, last, client key. Moving a line without changing
  // the callers would bind values to the wrong columns. The wildcard is appended by the server, so
  // the marker is the bare text.
  if (!c.first.empty()) add("Person.FirstName like ? + '%'");
  if (!c.middle.empty()) add("Person.MiddleName like ? + '%'");
  if (!c.last.empty()) add("Person.LastName like ? + '%'");
  if (!c.client_id.empty()) add("Person.fkClientID = ?");
  // The three words are compared exactly, and other text adds no condition. Tenant asks only for a
  // tenant link, so a person with both links is found as Vendor and as Tenant; Employee requires
  // that both are missing.
  if (c.contact_type == "Vendor") add("Person.fkVendorID is not null");
  if (c.contact_type == "Tenant") add("Person.fkTenantID is not null");
  if (c.contact_type == "Employee") add("Person.fkVendorID is null and Person.fkTenantID is null");
  return t + where + "; SELECT * FROM #Person as Person FOR XML AUTO; SET NOCOUNT OFF";
}

// cPersons.LoadByNamePhone: markers FirstName, [MiddleName], LastName, [Phone].
inline std::string PersonLoadByNamePhone(bool middle, bool phone) {
  // A false flag still adds a condition, namely that the column is empty or null. The number of
  // markers therefore runs from two, for first and last name, to four. Person keys are not unique
  // by name, so more than one row may come back.
  return std::string("SET NOCOUNT ON; SELECT * FROM Person WHERE FirstName = ? AND ") +
         (middle ? "MiddleName = ? " : "(MiddleName = '' OR MiddleName IS NULL) ") +
         "AND LastName = ? AND " + (phone ? "Phone = ? " : "(Phone = '' OR Phone IS NULL) ") +
         "; SET NOCOUNT OFF";
}

// cPersons.LoadByClientID: one marker, the client key as text.
inline std::string PersonLoadByClientID() {
  // The marker is text, and the server converts it to the type of the key; text that is no number
  // makes the batch fail.
  return "SET NOCOUNT ON; SELECT * FROM Person WHERE fkClientID = ? ORDER BY FirstName, LastName; "
         "SET NOCOUNT OFF";
}

// cSiteUsers.LoadByLogin(Login).
inline std::string SiteUserLoadByLogin(const std::string& login) {
  std::string t = "SET NOCOUNT ON; SELECT * ";
  t += "FROM SiteUser ";
  // An empty login leaves out the condition, and the batch then returns each row of SiteUser,
  // active or not.
  if (!login.empty()) t += "WHERE Login = '" + Quoted(login) + "' ";
  return t + ";SET NOCOUNT OFF;";
}

// cSiteUsers.LoadBySearchCriteria: the criteria that apply go as "?" text
// parameters in the order of the conditions.
struct SiteUserCriteria {
  // This order serves positional initialization and is not the marker order: include_inactive
  // stands in the middle but never takes a marker.
  std::string first = {}, middle = {}, last = {}, user = {}, email = {}, include_inactive = {},
              client_id = {}, client = {};
};
inline std::string SiteUserSearch(const SiteUserCriteria& c) {
  // The inner join leaves out persons without a login and repeats a person for each login. Status
  // is null, and so missing from the XML, when SiteUser.IsActive is null.
  std::string t =
      "SET NOCOUNT ON; SELECT DISTINCT TOP 1000 Person.pkPersonID, "
      "Person.FirstName + ' ' + case when Person.MiddleName is null then '' else "
      "Person.MiddleName + ' ' end + Person.LastName as PersonName, "
      "Person.LastName + ', ' + Person.FirstName + case when Person.MiddleName is null then '' "
      "else ' ' + Person.MiddleName end as SortPersonName, "
      "Person.Email, "
      "case when Person.PhoneExt is null or Person.PhoneExt = '' then Person.Phone "
      "else Person.Phone + ' Ext:' + Person.PhoneExt end as Phone, "
      "SiteUser.Login, "
      "case when SiteUser.IsActive = 1 then 'Active' when SiteUser.IsActive = 0 then 'Inactive' "
      "end as Status "
      "INTO #Person FROM Person INNER JOIN SiteUser ON Person.pkPersonID = SiteUser.fkPersonID ";
  // Client is joined only when a condition below names it; both client conditions would otherwise
  // refer to an unknown table. Because they fail on null, the outer join then keeps no login
  // without a client.
  if (!c.client_id.empty() || !c.client.empty())
    t += "LEFT OUTER JOIN Client ON Client.pkClientID = SiteUser.fkClientID ";
  std::string where;
  auto add = [&](const std::string& condition) {
    where += (where.empty() ? "WHERE " : "AND ") + condition + " ";
  };
  // Tests the login and not the person, so an inactive login of an active person is left out.
  if (ActiveOnly(c.include_inactive)) add("SiteUser.IsActive = 1");
  if (!c.first.empty()) add("Person.FirstName like ? + '%'");
  if (!c.middle.empty()) add("Person.MiddleName like ? + '%'");
  if (!c.last.empty()) add("Person.LastName like ? + '%'");
  // Login is the one text criterion compared whole. The names match from their start, and e-mail
  // and client name match anywhere.
  if (!c.user.empty()) add("SiteUser.Login = ?");
  if (!c.email.empty()) add("Person.Email like '%' + ? + '%'");
  if (!c.client_id.empty()) add("Client.pkClientID = ?");
  if (!c.client.empty()) add("Client.[Name] like '%' + ? + '%'");
  return t + where + "; SELECT * FROM #Person as Person FOR XML AUTO; SET NOCOUNT OFF";
}

// The three maintenance-log searches of cLogMaints.
enum class LogMaintSearchKind { General, Invoice, InvoiceSend };
struct LogMaintCriteria {
  // Not each kind reads each member: the status counts in the general search only, and which date
  // types are known depends on the kind. A value that does not apply is ignored without an error.
  std::string log_maint_id = {}, date_type = {}, start_date = {}, end_date = {}, client_id = {},
              client = {}, property = {}, client_site_number = {}, vendor = {}, status = {};
};
// Dates arrive validated and written as yyyymmdd; keys as whole numbers.
inline std::string LogMaintSearch(LogMaintSearchKind kind, const LogMaintCriteria& c) {
  // The general search is the one kind without a fixed WHERE, which is what connective below needs
  // to know.
  const bool general = kind == LogMaintSearchKind::General;
  std::string t = "SET NOCOUNT ON; select Distinct top 1000 m.pkLogMaintID, ";
  if (kind == LogMaintSearchKind::Invoice) {
    t += "convert(varchar(10), m.DateInvoiced, 101) as DateInvoiced, ";
    t += "convert(varchar(10), m.MaintDate, 101) as MaintDate, ";
  } else {
    t += "convert(varchar(10), m.DateCreated, 101) as DateCreated, ";
    t += "convert(varchar(10), m.MaintDate, 101) as MaintDate, ";
    if (general) t += "client.pkClientID, ";
  }
  t += "client.Name as Client, Property, ";
  t += "ClientSiteNumber as ClientSiteNumber, ";
  // A missing site item gives "General " with its trailing blank. A name without # gets the site
  // item key, so Light Pole with key 50 becomes "Light Pole #50", and a name with # is kept. A
  // null name fails both tests and stays null.
  t += "case when l.pkSiteItemID is null then 'General ' ";
  t += "when patindex('%#%', Item.Item) = 0 then  Item.Item  + ' #' + convert(varchar(20), "
       "l.pkSiteItemID) ";
  t += "else Item.Item end as Item ";
  t += " into #LogMaint ";
  // The inner joins require a site plan, a property, a vendor and a client, so an entry lacking
  // one is not found. The site item and item are joined with left joins, which keeps entries that
  // concern no single item.
  t += "from LogMaint m inner join SitePlan ";
  t += "    on fkSitePlanID = PkSitePlanID ";
  t += "inner join Property ";
  t += "    on fkPropertyID = pkPropertyID ";
  t += "inner join  Vendor v ";
  t += "    on fkVendorID = pkVendorID ";
  t += "inner join Client ";
  t += "    on pkClientID = Property.fkClientID ";
  t += "left join SiteItem l ";
  t += "   on fkSiteItemID = pkSiteItemID ";
  t += "left join  Item ";
  t += "   on fkItemID = pkItemID ";
  // These two kinds write their WHERE here, before any criterion, so each condition that follows
  // must start with AND.
  if (kind == LogMaintSearchKind::Invoice) t += "   where crStatus in ('Invoiced',  'Closed' ) ";
  if (kind == LogMaintSearchKind::InvoiceSend) t += "   where crStatus = 'Closed' ";
  bool any = false;
  // Returns "Where " for the first condition of a general search and "AND " otherwise. It changes
  // any, so it must be called exactly once per condition and only when that condition is really
  // appended.
  auto connective = [&] {
    std::string s = general && !any ? "Where " : "AND ";
    any = true;
    return s;
  };
  // The key is inserted as it stands, without quotes or doubling, so it must have been validated
  // as a number before it gets here.
  if (!c.log_maint_id.empty()) t += connective() + "pkLogMaintID = " + c.log_maint_id + " ";
  // Stays empty when the date type is unknown to this kind, and then both dates are ignored.
  // "InvoiceDate" is valid for Invoice but not for InvoiceSend.
  std::string column;
  if (general && c.date_type == "Created") column = "DateCreated";
  if (general && c.date_type == "Closed") column = "DateClosed";
  if (kind == LogMaintSearchKind::Invoice && c.date_type == "InvoiceDate") column = "DateInvoiced";
  if (kind != LogMaintSearchKind::General && c.date_type == "MaintDate") column = "MaintDate";
  if (!column.empty() && (!c.start_date.empty() || !c.end_date.empty())) {
    // Style 101 writes mm/dd/yyyy, which has just 10 characters and no time. Converting that back
    // gives midnight, so an entry made in the afternoon of the end date still satisfies <= and
    // between.
    const std::string cut = " convert(datetime, convert(varchar(10), m." + column + ", 101))";
    std::string between = cut + " between  convert(datetime, '";
    std::string ge = cut + " >=  convert(datetime, '";
    std::string le = cut + " <=  convert(datetime, '";
    // The blanks around the operators differ by column. They mean nothing to the server, but they
    // are part of the exact text that these builders reproduce.
    if (column == "DateClosed") {
      between = cut + "between  convert(datetime, '";
      le = cut + "  <=  convert(datetime, '";
    }
    if (column == "DateInvoiced") ge = cut + "  >=  convert(datetime, '";
    t += connective();
    // Both dates give a between, which includes its two ends; a single date gives an open range
    // from or until that day.
    if (!c.start_date.empty() && !c.end_date.empty())
      t += between + c.start_date + "') and  convert(datetime, '" + c.end_date + "') ";
    else if (!c.start_date.empty())
      t += ge + c.start_date + "') ";
    else
      t += le + c.end_date + "') ";
  }
  // No blank follows the key, so with a client name the batch reads "pkClientID = 1AND
  // Client.[Name]". T-SQL ends the number at the A and reads AND as the next word.
  if (!c.client_id.empty()) t += connective() + "pkClientID = " + c.client_id;
  if (!c.client.empty()) t += connective() + "Client.[Name] like '%" + Quoted(c.client) + "%' ";
  if (!c.property.empty())
    t += connective() + "Property.Property like '%" + Quoted(c.property) + "%' ";
  if (!c.client_site_number.empty())
    t += connective() + "SitePlan.ClientSiteNumber like '%" + Quoted(c.client_site_number) + "%' ";
  // isnull turns a missing name into '', so the criterion % also takes rows with a null name; a
  // plain LIKE on null would drop them. The status below works the same way.
  if (!c.vendor.empty())
    t += connective() + "isnull(V.[Name], '') like '%" + Quoted(c.vendor) + "%' ";
  if (general && !c.status.empty())
    t += connective() + "isnull(m.crStatus, '') like '%" + Quoted(c.status) + "%' ";
  return t + "; SELECT * FROM #LogMaint  as LogMaint  FOR XML AUTO; SET NOCOUNT OFF";
}

// cVendors.LoadBySearchCriteria(Vendor, IncludeInactive, ClientID); the key is
// validated before the text is built.
inline std::string VendorSearch(const std::string& vendor, const std::string& include_inactive,
                                std::int32_t client_id) {
  // The sum runs over the parts of a vendor's log entries. IsNull turns the null of an entry
  // without parts into 0, so a vendor with no parts costs 0 instead of having no Cost.
  std::string t =
      "SET NOCOUNT ON; SELECT top 1000 Vendor.ClientVendorID, Vendor.pkVendorID, Vendor.[Name] as "
      "Vendor, case when Vendor.IsActive = 1 then 'active' else 'inactive' end as Status, "
      "sum(IsNull(LogMaintVendorPart.Amount, 0)) As Cost ";
  // Both joins are outer joins, so a vendor without log entries keeps one row and stays in the
  // list.
  t += "INTO #Vendor From Vendor ";
  t += "LEFT OUTER JOIN LogMaint ON Vendor.pkVendorID = LogMaint.fkVendorID ";
  t += "LEFT OUTER JOIN LogMaintVendorPart ON LogMaint.pkLogMaintID = "
       "LogMaintVendorPart.fkLogMaintID ";
  // The key is followed directly by what comes next, for example "= 1AND Vendor.IsActive" or,
  // without further criteria, "= 1GROUP BY". The number ends at the first letter.
  t += "WHERE Vendor.fkClientID = " + std::to_string(client_id);
  if (ActiveOnly(include_inactive)) t += "AND Vendor.IsActive = 1 ";
  if (!vendor.empty()) t += "AND Vendor.[Name] like '%" + Quoted(vendor) + "%' ";
  // IsActive is not returned itself, but Status is computed from it, so it has to be grouped along
  // with the other plain columns.
  t += "GROUP BY Vendor.ClientVendorID, Vendor.pkVendorID, Vendor.[Name], Vendor.IsActive; ";
  return t + "SELECT * FROM #Vendor as Vendor FOR XML AUTO; SET NOCOUNT OFF";
}

// cLightingInspections.LoadBySearchCriteria; keys validated, dates as yyyymmdd.
struct LightingCriteria {
  std::string inspection_id = {}, start_date = {}, end_date = {};
  // A number and not text, because this search has no "any client" form: the value goes into each
  // batch, and the default 0 is searched for like any other key.
  std::int32_t client_id = 0;
  std::string property = {}, client_site_number = {}, inspector_id = {};
};
inline std::string LightingSearch(const LightingCriteria& c) {
  std::string t = "SET NOCOUNT ON; select Distinct top 1000 pkLightingInspectionID, ";
  t += "convert(varchar(10), DateInspected, 101) as DateInspected, ";
  t += "Property, ";
  t += "ClientSiteNumber as ClientSiteNumber ";
  t += "into #LightingPlan ";
  t += "from LightingInspection inner join SitePlan on fkSitePlanID = pkSitePlanID ";
  // The client condition is written first and unconditionally, so the criteria below need neither
  // a WHERE nor a check for an earlier condition and can all start with AND. The inspection and
  // inspector keys are inserted unquoted and must already be numbers.
  t += "inner join property on fkpropertyid = pkPropertyID where property.fkClientID = " +
       std::to_string(c.client_id);
  if (!c.inspection_id.empty()) t += "AND pkLightingInspectionID = " + c.inspection_id + " ";
  if (!c.inspector_id.empty()) t += "AND fkInspectorPersonID = " + c.inspector_id + " ";
  if (!c.start_date.empty() || !c.end_date.empty()) {
    // Cuts the time off DateInspected, so an end date covers its whole day. An inspection without
    // a date stays null and satisfies none of the three comparisons.
    const std::string cut = " convert(datetime, convert(varchar(10), DateInspected, 101))";
    t += "AND ";
    if (!c.start_date.empty() && !c.end_date.empty())
      t += cut + " between  convert(datetime, '" + c.start_date + "') and  convert(datetime, '" +
           c.end_date + "') ";
    else if (!c.start_date.empty())
      t += cut + " >=  convert(datetime, '" + c.start_date + "') ";
    else
      t += cut + " <=  convert(datetime, '" + c.end_date + "') ";
  }
  if (!c.property.empty()) t += "AND Property.Property like '%" + Quoted(c.property) + "%' ";
  if (!c.client_site_number.empty())
    t += "AND SitePlan.ClientSiteNumber like '%" + Quoted(c.client_site_number) + "%' ";
  // AUTO takes the element name from the alias, so the rows of #LightingPlan appear as
  // LightingInspection.
  return t + "; SELECT * FROM #LightingPlan  as LightingInspection  FOR XML AUTO; SET NOCOUNT OFF";
}

// cSitePlans.LoadBySearchCriteria; ClientID validated.
struct SitePlanCriteria {
  // client_id is text here, unlike in LightingCriteria, so that empty can mean "any client". When
  // filled it must be a validated number.
  std::string image_name = {}, include_inactive = {}, client_id = {}, client = {}, property = {},
              client_site_number = {};
};
inline std::string SitePlanSearch(const SitePlanCriteria& c) {
  std::string t =
      "SET NOCOUNT ON; SELECT DISTINCT top 1000 SitePlan.pkSitePlanID, SitePlan.ImageName, case "
      "when SitePlan.IsActive = 1 then 'active' else 'inactive' end as Status, Client.[Name] as "
      "Client, Property.Property  ";
  t += "INTO #SitePlan FROM SitePlan INNER JOIN Property ON SitePlan.fkPropertyID = "
       "Property.pkPropertyID INNER JOIN Client ON Property.fkClientID = Client.pkClientID ";
  // This fixed condition admits just the image sizes small and blank, whatever the criteria say.
  // The parentheses are needed: AND binds tighter than OR, and without them the later criteria
  // would apply to the blank plans alone.
  t += "WHERE (SitePlan.ImageSize = 'small' or SitePlan.ImageSize = 'blank') ";
  if (ActiveOnly(c.include_inactive)) t += "AND SitePlan.IsActive = 1 ";
  if (!c.image_name.empty()) t += "AND SitePlan.ImageName like '%" + Quoted(c.image_name) + "%' ";
  // Filters on the client key of the plan itself, while the client name below belongs to the
  // client reached through the property.
  if (!c.client_id.empty()) t += "AND SitePlan.fkClientID = " + c.client_id + " ";
  if (!c.client.empty()) t += "AND Client.[Name] like '%" + Quoted(c.client) + "%' ";
  if (!c.property.empty()) t += "AND Property.Property like '%" + Quoted(c.property) + "%' ";
  if (!c.client_site_number.empty())
    t += "AND SitePlan.ClientSiteNumber like '%" + Quoted(c.client_site_number) + "%' ";
  return t + "; SELECT * FROM #SitePlan as SitePlan FOR XML AUTO; SET NOCOUNT OFF";
}

// cItems.LoadBySearchCriteria(Item, IncludeInactive), also sent by cLogLinks.
inline std::string ItemSearch(const std::string& item, const std::string& include_inactive) {
  // Reads a single table, so AUTO gives flat elements without a temporary table. There is neither
  // a TOP nor an ORDER BY: the result has no row limit, and its order is up to the server.
  std::string t =
      "SET NOCOUNT ON; SELECT DISTINCT pkItemID, Item, LinkWidth, LinkHeight, case when IsActive "
      "= 1 then 'active' else 'inactive' end as Status ";
  t += "FROM Item ";
  t += "WHERE ";
  bool condition = false;
  if (ActiveOnly(include_inactive)) {
    t += "IsActive = 1 ";
    condition = true;
  }
  if (!item.empty()) {
    if (condition) t += "AND ";
    t += "Item like '%" + Quoted(item) + "%' ";
    condition = true;
  }
  // Takes back the 6 characters of "WHERE " when no condition followed, as in ClientSearch.
  // ItemSearch("", "1") then ends in "FROM Item  FOR XML AUTO".
  if (!condition) t.resize(t.size() - 6);
  return t + " FOR XML AUTO; SET NOCOUNT OFF";
}

// cItems.LoadByItem(Item), also sent by cLogLinks.
inline std::string ItemLoadByItem(const std::string& item) {
  // Compares the whole name with = and so treats % and _ as ordinary characters, unlike
  // ItemSearch. An empty name drops the condition and returns the whole table, inactive items
  // included.
  std::string t = "SET NOCOUNT ON; SELECT * FROM Item ";
  if (!item.empty()) t += "WHERE Item = '" + Quoted(item) + "' ";
  return t + ";SET NOCOUNT OFF;";
}

}  // namespace zv::sqlserver::tsql::testing
