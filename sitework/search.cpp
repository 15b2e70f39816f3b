/*
 * Turns search criteria into T-SQL batches that return their rows as XML. Keys pass through
 * SearchKey and dates through SearchDate, which rewrite the value in a fixed form or throw
 * kBadCriterion, while free text becomes a LIKE condition through Contains. Each builder selects
 * at most 1000 rows into a temporary table and then reads that table FOR XML AUTO. Empty criteria
 * add no condition, except the client key of the vendor and lighting searches, which is required.
 */
#include "sitework/search.h"

#include <charconv>
#include <cstdio>
#include <string>

#include "core/modtavrin.h"
#include "platform/automation/conversions.h"
#include "platform/automation/error.h"

namespace zv::sitework {
namespace {

using core::DoubleQuotes;

automation::Error BadCriterion(const char* criterion, const char* rule) {
  return automation::MakeError(kBadCriterion, std::string(criterion) + " " + rule);
}

// One date condition: the fragments of the cut date column for a range, a
// lower and an upper bound, as the batch writes them (their blanks differ
// between columns and are kept as they are).
struct DateFragments {
  // Each fragment stops inside an open quote and an open convert call, which DateCondition closes
  // after the date. A start of March 5, 2024 alone gives at_least followed by 20240305 and "') ".
  const char* between;
  const char* at_least;
  const char* at_most;
};

// The date condition for the dates that are given ("" when neither is).
Text DateCondition(const DateFragments& f, const Text& start, const Text& end) {
  if (!start.empty() && !end.empty()) {
    return f.between + SearchDate(start, "StartDate") + "') and  convert(datetime, '" +
           SearchDate(end, "EndDate") + "') ";
  }
  if (!start.empty()) return f.at_least + SearchDate(start, "StartDate") + "') ";
  if (!end.empty()) return f.at_most + SearchDate(end, "EndDate") + "') ";
  return {};
}

// A LIKE condition on `column` that matches `text` anywhere.
Text Contains(const char* column, const Text& text) {
  return Text(column) + " like '%" + DoubleQuotes(text) + "%' ";
}

// Style 101 in ten characters keeps only month, day and year, so converting back to datetime drops
// the time of day. An entry created late on the end date therefore still matches.
constexpr DateFragments kDateCreated{
    " convert(datetime, convert(varchar(10), m.DateCreated, 101)) between  convert(datetime, '",
    " convert(datetime, convert(varchar(10), m.DateCreated, 101)) >=  convert(datetime, '",
    " convert(datetime, convert(varchar(10), m.DateCreated, 101)) <=  convert(datetime, '"};
constexpr DateFragments kDateClosed{
    " convert(datetime, convert(varchar(10), m.DateClosed, 101))between  convert(datetime, '",
    " convert(datetime, convert(varchar(10), m.DateClosed, 101)) >=  convert(datetime, '",
    " convert(datetime, convert(varchar(10), m.DateClosed, 101))  <=  convert(datetime, '"};
constexpr DateFragments kDateInvoiced{
    " convert(datetime, convert(varchar(10), m.DateInvoiced, 101)) between  convert(datetime, '",
    " convert(datetime, convert(varchar(10), m.DateInvoiced, 101))  >=  convert(datetime, '",
    " convert(datetime, convert(varchar(10), m.DateInvoiced, 101)) <=  convert(datetime, '"};
constexpr DateFragments kMaintDate{
    " convert(datetime, convert(varchar(10), m.MaintDate, 101)) between  convert(datetime, '",
    " convert(datetime, convert(varchar(10), m.MaintDate, 101)) >=  convert(datetime, '",
    " convert(datetime, convert(varchar(10), m.MaintDate, 101)) <=  convert(datetime, '"};
// No "m." prefix here: the lighting batch has no table of that alias.
constexpr DateFragments kDateInspected{
    " convert(datetime, convert(varchar(10), DateInspected, 101)) between  convert(datetime, '",
    " convert(datetime, convert(varchar(10), DateInspected, 101)) >=  convert(datetime, '",
    " convert(datetime, convert(varchar(10), DateInspected, 101)) <=  convert(datetime, '"};

// The date column a DateType selects in one search (exact, case-sensitive),
// or null when it names none of that search's columns.
const DateFragments* DateColumn(LogMaintSearch kind, const Text& date_type) {
  switch (kind) {
    case LogMaintSearch::General:
      if (date_type == "Created") return &kDateCreated;
      if (date_type == "Closed") return &kDateClosed;
      return nullptr;
    case LogMaintSearch::Invoice:
      if (date_type == "InvoiceDate") return &kDateInvoiced;
      if (date_type == "MaintDate") return &kMaintDate;
      return nullptr;
    case LogMaintSearch::InvoiceSend:
      return date_type == "MaintDate" ? &kMaintDate : nullptr;
  }
  return nullptr;
}

}  // namespace

// The result is written from the parsed number and not from the caller's text, so "+007" comes out
// as "7". Empty text and a lone sign are refused, since at least one digit must follow.
Text SearchKey(const Text& text, const char* criterion) {
  std::size_t digits = text.size() > 0 && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  bool whole = text.size() > digits;
  for (std::size_t i = digits; i < text.size() && whole; ++i) {
    whole = text[i] >= '0' && text[i] <= '9';
  }
  std::int64_t value = 0;
  if (whole) {
    // from_chars accepts a minus sign but no plus, so a leading plus is stepped over.
    const char* first = text.data() + (text[0] == '+' ? 1 : 0);
    auto [end, ec] = std::from_chars(first, text.data() + text.size(), value);
    // Parsing in 64 bits lets 2147483648 be read and then refused by the range test; a number too
    // long even for 64 bits is refused through ec.
    whole = ec == std::errc() && end == text.data() + text.size() && value >= INT32_MIN &&
            value <= INT32_MAX;
  }
  if (!whole) throw BadCriterion(criterion, "must be a whole number within the range of a key.");
  return std::to_string(value);
}

Text SearchDate(const Text& text, const char* criterion) {
  auto date = automation::ParseDate(text);
  if (!date) throw BadCriterion(criterion, "must be a date.");
  automation::DateParts p = automation::SplitDate(*date);
  char buf[16];
  // SQL Server reads the eight-digit form yyyymmdd the same way under every language and
  // date-order setting, unlike forms with separators.
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", p.year, p.month, p.day);
  return buf;
}

Text LogMaintSearchSql(LogMaintSearch kind, const LogMaintCriteria& c) {
  // NOCOUNT keeps the row count of the "select into" from arriving ahead of the XML result.
  Text sql = "SET NOCOUNT ON; select Distinct top 1000 m.pkLogMaintID, ";
  if (kind == LogMaintSearch::Invoice) {
    sql += "convert(varchar(10), m.DateInvoiced, 101) as DateInvoiced, ";
  } else {
    sql += "convert(varchar(10), m.DateCreated, 101) as DateCreated, ";
  }
  sql += "convert(varchar(10), m.MaintDate, 101) as MaintDate, ";
  if (kind == LogMaintSearch::General) sql += "client.pkClientID, ";
  // The left joins keep general entries, which have no site item and show as "General ". An item
  // named "Bench" on site item 12 shows as "Bench #12"; a name that already contains "#" is left
  // alone.
  sql +=
      "client.Name as Client, Property, "
      "ClientSiteNumber as ClientSiteNumber, "
      "case when l.pkSiteItemID is null then 'General ' "
      "when patindex('%#%', Item.Item) = 0 then  Item.Item  + ' #' + "
      "convert(varchar(20), l.pkSiteItemID) "
      "else Item.Item end as Item "
      " into #LogMaint "
      "from LogMaint m inner join SitePlan "
      "    on fkSitePlanID = PkSitePlanID "
      "inner join Property "
      "    on fkPropertyID = pkPropertyID "
      "inner join  Vendor v "
      "    on fkVendorID = pkVendorID "
      "inner join Client "
      "    on pkClientID = Property.fkClientID "
      "left join SiteItem l "
      "   on fkSiteItemID = pkSiteItemID "
      "left join  Item "
      "   on fkItemID = pkItemID ";
  if (kind == LogMaintSearch::Invoice) sql += "   where crStatus in ('Invoiced',  'Closed' ) ";
  if (kind == LogMaintSearch::InvoiceSend) sql += "   where crStatus = 'Closed' ";

  // The general search opens its conditions with "Where "; the invoice
  // searches continue their fixed one.
  bool written = kind != LogMaintSearch::General;
  // The first condition of a general search gets "Where ", later ones "AND ". Each condition must
  // end in a blank, because the next one is appended directly: "Where pkLogMaintID = 42 AND ...".
  auto add = [&](const Text& condition) {
    sql += (written ? "AND " : "Where ") + condition;
    written = true;
  };
  if (!c.LogMaintID.empty()) add("pkLogMaintID = " + SearchKey(c.LogMaintID, "LogMaintID") + " ");
  // With a DateType that this search does not know, the dates are neither applied nor checked, so
  // even a malformed StartDate raises no error.
  if (const DateFragments* column = DateColumn(kind, c.DateType)) {
    Text condition = DateCondition(*column, c.StartDate, c.EndDate);
    // Without any date the condition is empty, and adding it would leave a bare "AND " in the
    // batch.
    if (!condition.empty()) add(condition);
  }
  if (!c.ClientID.empty()) add("pkClientID = " + SearchKey(c.ClientID, "ClientID") + " ");
  if (!c.Client.empty()) add(Contains("Client.[Name]", c.Client));
  if (!c.Property.empty()) add(Contains("Property.Property", c.Property));
  if (!c.ClientSiteNumber.empty()) add(Contains("SitePlan.ClientSiteNumber", c.ClientSiteNumber));
  if (!c.Vendor.empty()) add(Contains("isnull(V.[Name], '')", c.Vendor));
  if (kind == LogMaintSearch::General && !c.Status.empty()) {
    add(Contains("isnull(m.crStatus, '')", c.Status));
  }
  // FOR XML AUTO names its elements after the table alias, so "as LogMaint" decides the element
  // name that readers of the XML see.
  return sql + "; SELECT * FROM #LogMaint  as LogMaint  FOR XML AUTO; SET NOCOUNT OFF";
}

// The outer joins keep vendors without log entries or parts, and IsNull makes their cost 0. An
// empty ClientID is refused by SearchKey.
Text VendorSearchSql(const Text& Vendor, const Text& IncludeInactive, const Text& ClientID) {
  Text sql =
      "SET NOCOUNT ON; SELECT top 1000 Vendor.ClientVendorID, Vendor.pkVendorID, Vendor.[Name] as "
      "Vendor, case when Vendor.IsActive = 1 then 'active' else 'inactive' end as Status, "
      "sum(IsNull(LogMaintVendorPart.Amount, 0)) As Cost "
      "INTO #Vendor From Vendor "
      "LEFT OUTER JOIN LogMaint ON Vendor.pkVendorID = LogMaint.fkVendorID "
      "LEFT OUTER JOIN LogMaintVendorPart ON LogMaint.pkLogMaintID = "
      "LogMaintVendorPart.fkLogMaintID "
      "WHERE Vendor.fkClientID = " +
      SearchKey(ClientID, "ClientID");
  // Only "" and "0" limit the result to active vendors; any other text, "false" included, brings
  // in the inactive ones too.
  if (IncludeInactive.empty() || IncludeInactive == "0") sql += "AND Vendor.IsActive = 1 ";
  if (!Vendor.empty()) sql += "AND " + Contains("Vendor.[Name]", Vendor);
  return sql +
         "GROUP BY Vendor.ClientVendorID, Vendor.pkVendorID, Vendor.[Name], Vendor.IsActive; "
         "SELECT * FROM #Vendor as Vendor FOR XML AUTO; SET NOCOUNT OFF";
}

// The client condition is always present, so the optional ones can all begin with "AND " and need
// no tracking of the first.
Text LightingSearchSql(const LightingCriteria& c) {
  Text sql =
      "SET NOCOUNT ON; select Distinct top 1000 pkLightingInspectionID, "
      "convert(varchar(10), DateInspected, 101) as DateInspected, "
      "Property, "
      "ClientSiteNumber as ClientSiteNumber "
      "into #LightingPlan "
      "from LightingInspection inner join SitePlan on fkSitePlanID = pkSitePlanID "
      "inner join property on fkpropertyid = pkPropertyID where property.fkClientID = " +
      SearchKey(c.ClientID, "ClientID");
  if (!c.pkLightingInspection.empty()) {
    sql += "AND pkLightingInspectionID = " +
           SearchKey(c.pkLightingInspection, "pkLightingInspection") + " ";
  }
  if (!c.fkInspectorPersonID.empty()) {
    sql += "AND fkInspectorPersonID = " + SearchKey(c.fkInspectorPersonID, "fkInspectorPersonID") +
           " ";
  }
  Text dates = DateCondition(kDateInspected, c.StartDate, c.EndDate);
  if (!dates.empty()) sql += "AND " + dates;
  if (!c.Property.empty()) sql += "AND " + Contains("Property.Property", c.Property);
  if (!c.ClientSiteNumber.empty()) {
    sql += "AND " + Contains("SitePlan.ClientSiteNumber", c.ClientSiteNumber);
  }
  return sql +
         "; SELECT * FROM #LightingPlan  as LightingInspection  FOR XML AUTO; SET NOCOUNT OFF";
}

}  // namespace zv::sitework
