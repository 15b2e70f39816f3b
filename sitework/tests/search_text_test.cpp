// The search texts on their own: which criteria may enter a batch and how,
// and the batches piece by piece, blanks included.
#include <gtest/gtest.h>

#include "platform/automation/error.h"
#include "sitework/search.h"

namespace zv::sitework {
namespace {

using automation::Error;

// The error a criterion raises, or a failure when it raises none.
Error Refusal(const std::function<void()>& build) {
  // Only Error is caught here. An exception of another type leaves this function and fails the
  // test with its own message, so a wrong kind of failure cannot pass as a refusal.
  try {
    build();
  } catch (const Error& e) {
    return e;
  }
  // The failure is recorded without ending the test, because a fatal assertion needs a void
  // function and this one returns a value. The Error below it only gives the caller something to
  // compare.
  ADD_FAILURE() << "no error raised";
  return Error(0, "", "");
}

// The accepted text is written anew from the number, not copied: "007" becomes "7" and "+7" loses
// its sign. Blanks, fractions, exponents and trailing characters are refused rather than trimmed
// or cut off. The rows on either side of 2147483647 and -2147483648 pin the exact limits.
TEST(SearchKeyTest, AcceptsOnlyWholeNumbersWithin32Bits) {
  const struct {
    const char* text;
    const char* written;  // nullptr: refused
  } cases[] = {
      {"12", "12"},
      {"007", "7"},
      {"-5", "-5"},
      {"+7", "7"},
      {"2147483647", "2147483647"},
      {"-2147483648", "-2147483648"},
      {"2147483648", nullptr},
      {"-2147483649", nullptr},
      {"99999999999999999999", nullptr},
      {"", nullptr},
      {" 12", nullptr},
      {"12 ", nullptr},
      {"1.5", nullptr},
      {"1e3", nullptr},
      {"&H1F", nullptr},
      {"12a", nullptr},
      {"-", nullptr},
      {"1; DROP TABLE Vendor", nullptr},
  };
  for (const auto& c : cases) {
    // Names the input in each failure message, since all the rows share the same assertions.
    SCOPED_TRACE(c.text);
    if (c.written) {
      EXPECT_EQ(SearchKey(c.text, "ClientID"), c.written);
    } else {
      // The message must carry the name passed as the second argument, so that a caller with
      // several criteria can tell which one was refused.
      Error e = Refusal([&] { SearchKey(c.text, "ClientID"); });
      EXPECT_EQ(e.number(), kBadCriterion);
      EXPECT_NE(e.description().find("ClientID"), std::string::npos);
    }
  }
}

// Input is read month first or as year-month-day, and a time of day is dropped: "3/5/2024 4:45 PM"
// gives "20240305". The two-digit year 99 becomes 1999. The eight-digit form is output only, so
// "20240315" is refused as input. February 29 passes for 2024 while February 30 does not, which
// shows that the calendar is checked and not just the shape.
TEST(SearchDateTest, WritesDatesAsEightDigitsAndRefusesTheRest) {
  const struct {
    const char* text;
    const char* written;
  } cases[] = {
      {"3/15/2024", "20240315"},
      {"03/05/2024", "20240305"},
      {"2024-03-15", "20240315"},
      {"3/5/2024 4:45 PM", "20240305"},
      {"12/31/99", "19991231"},
      {"2/29/2024", "20240229"},
      {"2/30/2024", nullptr},
      {"tomorrow", nullptr},
      {"", nullptr},
      {"20240315", nullptr},
      {"3/15/2024') or 1=1 --", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.written) {
      EXPECT_EQ(SearchDate(c.text, "StartDate"), c.written);
    } else {
      // Only the error number is checked here; that the message names the criterion is tested for
      // keys above.
      EXPECT_EQ(Refusal([&] { SearchDate(c.text, "StartDate"); }).number(), kBadCriterion);
    }
  }
}

// The batch of every maintenance-log search up to its conditions.
std::string LogMaintHead(LogMaintSearch kind) {
  // The columns that differ between the searches. General shows the creation date and the client
  // key, Invoice replaces the creation date with the invoice date, and InvoiceSend shows the
  // creation date without the client key.
  std::string lead;
  switch (kind) {
    case LogMaintSearch::General:
      lead =
          "convert(varchar(10), m.DateCreated, 101) as DateCreated, convert(varchar(10), "
          "m.MaintDate, 101) as MaintDate, client.pkClientID, ";
      break;
    case LogMaintSearch::Invoice:
      lead =
          "convert(varchar(10), m.DateInvoiced, 101) as DateInvoiced, convert(varchar(10), "
          "m.MaintDate, 101) as MaintDate, ";
      break;
    case LogMaintSearch::InvoiceSend:
      lead =
          "convert(varchar(10), m.DateCreated, 101) as DateCreated, convert(varchar(10), "
          "m.MaintDate, 101) as MaintDate, ";
      break;
  }
  // The Item column has three outcomes. A row without a site item reads 'General ', a name without
  // "#" gets the site-item key appended, as in "Light Pole #501", and a name that already holds
  // "#" stays as it is. The uneven runs of blanks are part of the expected text, so tidying them
  // here breaks the comparison.
  std::string head = "SET NOCOUNT ON; select Distinct top 1000 m.pkLogMaintID, " + lead +
                     "client.Name as Client, Property, ClientSiteNumber as ClientSiteNumber, "
                     "case when l.pkSiteItemID is null then 'General ' when patindex('%#%', "
                     "Item.Item) = 0 then  Item.Item  + ' #' + convert(varchar(20), "
                     "l.pkSiteItemID) else Item.Item end as Item  into #LogMaint from LogMaint m "
                     "inner join SitePlan     on fkSitePlanID = PkSitePlanID inner join Property "
                     "    on fkPropertyID = pkPropertyID inner join  Vendor v     on fkVendorID = "
                     "pkVendorID inner join Client     on pkClientID = Property.fkClientID left "
                     "join SiteItem l    on fkSiteItemID = pkSiteItemID left join  Item    on "
                     "fkItemID = pkItemID ";
  // These two kinds already open a where clause on the status, so their conditions start with
  // "AND". General has no such clause, and its first condition starts with "Where".
  if (kind == LogMaintSearch::Invoice) head += "   where crStatus in ('Invoiced',  'Closed' ) ";
  if (kind == LogMaintSearch::InvoiceSend) head += "   where crStatus = 'Closed' ";
  return head;
}

// The conditions end in a blank and this tail starts with the semicolon, so an empty set of
// conditions joins the head to the tail directly.
const char* kLogMaintTail = "; SELECT * FROM #LogMaint  as LogMaint  FOR XML AUTO; SET NOCOUNT OFF";

// Each row gives just the conditions; the head and the tail are added when comparing. Keys are
// written as numbers ("0012" gives 12), quotes in free text are doubled, and a criterion left
// empty writes nothing.
TEST(LogMaintSearchSqlTest, WritesEachCriterionPieceByPiece) {
  using K = LogMaintSearch;
  // The blanks around the operators differ from one date type to the next and are compared
  // exactly: the range on Created has a blank before "between", the range on Closed has none. The
  // row "every criterion" fills the fields by position, so it depends on their order in
  // LogMaintCriteria: key, date type, start, end, client key, client, property, site number,
  // vendor, status. Its empty end date turns the range into a plain ">=".
  const struct {
    const char* name;
    K kind;
    LogMaintCriteria c;
    const char* conditions;
  } cases[] = {
      {"nothing", K::General, {}, ""},
      {"key", K::General, {.LogMaintID = "0012"}, "Where pkLogMaintID = 12 "},
      {"client name", K::General, {.Client = "Acme"}, "Where Client.[Name] like '%Acme%' "},
      {"key and name",
       K::General,
       {.LogMaintID = "3", .Client = "O'Neil"},
       "Where pkLogMaintID = 3 AND Client.[Name] like '%O''Neil%' "},
      {"created range",
       K::General,
       {.DateType = "Created", .StartDate = "3/1/2024", .EndDate = "3/15/2024"},
       "Where  convert(datetime, convert(varchar(10), m.DateCreated, 101)) between  "
       "convert(datetime, '20240301') and  convert(datetime, '20240315') "},
      {"closed from",
       K::General,
       {.DateType = "Closed", .StartDate = "2024-03-01"},
       "Where  convert(datetime, convert(varchar(10), m.DateClosed, 101)) >=  convert(datetime, "
       "'20240301') "},
      {"closed until",
       K::General,
       {.DateType = "Closed", .EndDate = "3/1/2024"},
       "Where  convert(datetime, convert(varchar(10), m.DateClosed, 101))  <=  convert(datetime, "
       "'20240301') "},
      {"closed range",
       K::General,
       {.DateType = "Closed", .StartDate = "3/1/2024", .EndDate = "3/2/2024"},
       "Where  convert(datetime, convert(varchar(10), m.DateClosed, 101))between  "
       "convert(datetime, '20240301') and  convert(datetime, '20240302') "},
      {"lower-case type writes nothing",
       K::General,
       {.DateType = "created", .StartDate = "not a date"},
       ""},
      {"type without dates", K::General, {.DateType = "Created"}, ""},
      {"dates without type", K::General, {.StartDate = "3/1/2024"}, ""},
      {"every criterion",
       K::General,
       {"7", "Created", "3/1/2024", "", "1", "Ac'me", "Main", "S-1", "Bright", "Clo'sed"},
       "Where pkLogMaintID = 7 AND  convert(datetime, convert(varchar(10), m.DateCreated, 101)) "
       ">=  convert(datetime, '20240301') AND pkClientID = 1 AND Client.[Name] like '%Ac''me%' "
       "AND Property.Property like '%Main%' AND SitePlan.ClientSiteNumber like '%S-1%' AND "
       "isnull(V.[Name], '') like '%Bright%' AND isnull(m.crStatus, '') like '%Clo''sed%' "},
      {"one blank takes part",
       K::General,
       {.Property = " "},
       "Where Property.Property like '% %' "},
      {"invoice date",
       K::Invoice,
       {.DateType = "InvoiceDate", .StartDate = "3/1/2024"},
       "AND  convert(datetime, convert(varchar(10), m.DateInvoiced, 101))  >=  "
       "convert(datetime, '20240301') "},
      {"invoice maint date",
       K::Invoice,
       {.DateType = "MaintDate", .EndDate = "3/1/2024"},
       "AND  convert(datetime, convert(varchar(10), m.MaintDate, 101)) <=  convert(datetime, "
       "'20240301') "},
      {"invoice ignores status and Created",
       K::Invoice,
       {.DateType = "Created", .StartDate = "3/1/2024", .Status = "x"},
       ""},
      {"invoice key and vendor",
       K::Invoice,
       {.LogMaintID = "4", .Vendor = "%"},
       "AND pkLogMaintID = 4 AND isnull(V.[Name], '') like '%%%' "},
      {"send ignores InvoiceDate",
       K::InvoiceSend,
       {.DateType = "InvoiceDate", .StartDate = "3/1/2024"},
       ""},
      {"send maint range",
       K::InvoiceSend,
       {.DateType = "MaintDate", .StartDate = "3/1/2024", .EndDate = "3/31/2024", .ClientID = "2"},
       "AND  convert(datetime, convert(varchar(10), m.MaintDate, 101)) between  "
       "convert(datetime, '20240301') and  convert(datetime, '20240331') AND pkClientID = 2 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole batch is compared, so a change to a column, a join or a blank shows up in each row
    // of that kind.
    EXPECT_EQ(LogMaintSearchSql(c.kind, c.c), LogMaintHead(c.kind) + c.conditions + kLogMaintTail);
  }
}

// A date is checked only when its type is in use: "not a date" passes in the test above because
// the lower-case "created" is not recognised, while "3/32/2024" is refused here under "Created".
// 4294967296 is 2 to the power of 32, which would become 0 if just the low 32 bits were kept. The
// last row has a valid start date, so its refusal must come from the end date.
TEST(LogMaintSearchSqlTest, RefusesBadKeysAndUsedDatesBeforeAnyText) {
  const LogMaintCriteria refused[] = {
      {.LogMaintID = "1 or 1=1"},
      {.LogMaintID = "abc"},
      {.ClientID = "1.5"},
      {.ClientID = "4294967296"},
      {.DateType = "Created", .StartDate = "3/32/2024"},
      {.DateType = "Closed", .StartDate = "3/1/2024", .EndDate = "soon"},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(Refusal([&] { LogMaintSearchSql(LogMaintSearch::General, c); }).number(),
              kBadCriterion);
  }
}

// Unlike in the maintenance-log search, the client key is required here, and it directly follows
// the head. The condition after it starts without a blank, so the expected text reads "7AND".
TEST(VendorSearchSqlTest, WritesTheClientKeyAndTheGivenConditions) {
  const std::string head =
      "SET NOCOUNT ON; SELECT top 1000 Vendor.ClientVendorID, Vendor.pkVendorID, Vendor.[Name] as "
      "Vendor, case when Vendor.IsActive = 1 then 'active' else 'inactive' end as Status, "
      "sum(IsNull(LogMaintVendorPart.Amount, 0)) As Cost INTO #Vendor From Vendor LEFT OUTER "
      "JOIN LogMaint ON Vendor.pkVendorID = LogMaint.fkVendorID LEFT OUTER JOIN "
      "LogMaintVendorPart ON LogMaint.pkLogMaintID = LogMaintVendorPart.fkLogMaintID WHERE "
      "Vendor.fkClientID = ";
  // There is no semicolon or blank before GROUP BY, because the grouping belongs to the same
  // statement as the conditions. With no condition at all the text reads "7GROUP BY".
  const std::string tail =
      "GROUP BY Vendor.ClientVendorID, Vendor.pkVendorID, Vendor.[Name], Vendor.IsActive; SELECT "
      "* FROM #Vendor as Vendor FOR XML AUTO; SET NOCOUNT OFF";
  // An empty flag and "0" both limit the search to active vendors.
  EXPECT_EQ(VendorSearchSql("", "", "7"), head + "7AND Vendor.IsActive = 1 " + tail);
  EXPECT_EQ(VendorSearchSql("", "0", "7"), head + "7AND Vendor.IsActive = 1 " + tail);
  // Any condition on the activity is gone once the flag is "1". The key 40000 does not fit in a
  // signed 16-bit integer and must still be written whole.
  EXPECT_EQ(VendorSearchSql("O'Neil", "1", "40000"),
            head + "40000AND Vendor.[Name] like '%O''Neil%' " + tail);
  // The flag is compared as text, not as a number: "00" is not "0", so it lets inactive vendors
  // in.
  EXPECT_EQ(VendorSearchSql("", "00", "7"), head + "7" + tail);
  // The empty key is refused too, since the batch would otherwise end its comparison with nothing
  // after the equals sign.
  for (const char* bad : {"", "x", "7 ", "1.0"}) {
    EXPECT_EQ(Refusal([&] { VendorSearchSql("", "", bad); }).number(), kBadCriterion) << bad;
  }
}

// The client key is required here as well and sits in the head's where clause, so the further
// conditions start with "AND".
TEST(LightingSearchSqlTest, WritesTheClientKeyAndTheGivenConditions) {
  const std::string head =
      "SET NOCOUNT ON; select Distinct top 1000 pkLightingInspectionID, convert(varchar(10), "
      "DateInspected, 101) as DateInspected, Property, ClientSiteNumber as ClientSiteNumber into "
      "#LightingPlan from LightingInspection inner join SitePlan on fkSitePlanID = pkSitePlanID "
      "inner join property on fkpropertyid = pkPropertyID where property.fkClientID = ";
  const std::string tail =
      "; SELECT * FROM #LightingPlan  as LightingInspection  FOR XML AUTO; SET NOCOUNT OFF";
  EXPECT_EQ(LightingSearchSql({.ClientID = "1"}), head + "1" + tail);
  // The values are given by position: inspection key, start, end, client key, property, site
  // number, inspector. The conditions come out in another order, with the inspector right after
  // the inspection key and before the dates.
  EXPECT_EQ(LightingSearchSql({"4", "3/1/2024", "3/31/2024", "1", "O'Neil", "S-1", "900"}),
            head +
                "1AND pkLightingInspectionID = 4 AND fkInspectorPersonID = 900 AND  "
                "convert(datetime, convert(varchar(10), DateInspected, 101)) between  "
                "convert(datetime, '20240301') and  convert(datetime, '20240331') AND "
                "Property.Property like '%O''Neil%' AND SitePlan.ClientSiteNumber like '%S-1%' " +
                tail);
  // With just an end date the range becomes "<=", and the condition still follows the key without
  // a blank.
  EXPECT_EQ(LightingSearchSql({.EndDate = "4/10/2024", .ClientID = "1"}),
            head +
                "1AND  convert(datetime, convert(varchar(10), DateInspected, 101)) <=  "
                "convert(datetime, '20240410') " +
                tail);
  // The empty criteria fail for want of a client key. The last three rows carry a valid one, so
  // that their refusal can come only from the inspection key, the inspector or the date.
  const LightingCriteria refused[] = {
      {},
      {.ClientID = "one"},
      {.pkLightingInspection = "4x", .ClientID = "1"},
      {.ClientID = "1", .fkInspectorPersonID = "9.5"},
      {.StartDate = "2/30/2024", .ClientID = "1"},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(Refusal([&] { LightingSearchSql(c); }).number(), kBadCriterion);
  }
}

}  // namespace
}  // namespace zv::sitework
