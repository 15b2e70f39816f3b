// The searches of the maintenance log, the vendors and the lighting
// inspections against the seeded catalogue: each criterion alone, all
// together, quotes in free text, refused keys and dates, the XML of the rows
// found, and the invoicing of closed work.
#include <gtest/gtest.h>

#include "platform/automation/conversions.h"
#include "sitework/lighting.h"
#include "sitework/logmaint.h"
#include "sitework/tests/sitework_testing.h"
#include "sitework/vendor.h"

namespace zv::sitework {
namespace {

using automation::Variant;
using core::testing::Caught;
using testing::Keys;
using testing::SiteworkTest;
using Ids = std::set<int>;

// Adds nothing to the base fixture; it gives these tests a suite name of their own.
class SearchTest : public SiteworkTest {};

// Runs the searches against the seeded rows and compares sets of keys, so neither the order of the
// rows nor a repeated key matters here.
TEST_F(SearchTest, MaintenanceLogSearchesSelectByEachCriterion) {
  using K = LogMaintSearch;
  // Both ends of a date range belong to it, as the row from 3/10/2024 to 3/10/2024 shows by
  // finding entry 1. Text is matched anywhere in the name and without regard to case: "o'neil"
  // finds the entries of O'Neil Electric. A status of "%" also finds entries without a status,
  // because the batch reads a null status as an empty text before matching it. A date type that a
  // search does not know is ignored, so a start date in 2030 still leaves all the closed entries.
  const struct {
    const char* name;
    K kind;
    LogMaintCriteria c;
    Ids found;
  } cases[] = {
      {"everything", K::General, {}, {1, 2, 3, 4, 5, 6}},
      {"key", K::General, {.LogMaintID = "3"}, {3}},
      {"created on both days and between",
       K::General,
       {.DateType = "Created", .StartDate = "3/1/2024", .EndDate = "03/15/2024"},
       {1, 2}},
      {"created from", K::General, {.DateType = "Created", .StartDate = "2024-04-01"}, {4, 5}},
      {"created until", K::General, {.DateType = "Created", .EndDate = "2/1/2024"}, {3}},
      {"closed range",
       K::General,
       {.DateType = "Closed", .StartDate = "3/1/2024", .EndDate = "3/31/2024"},
       {1, 6}},
      {"lower-case type selects by nothing",
       K::General,
       {.DateType = "closed", .StartDate = "3/1/2024"},
       {1, 2, 3, 4, 5, 6}},
      {"client key", K::General, {.ClientID = "2"}, {5}},
      {"client name with a quote", K::General, {.Client = "O'Neil"}, {5}},
      {"property with a quote", K::General, {.Property = "Baker's"}, {4}},
      {"site number", K::General, {.ClientSiteNumber = "S-10"}, {1, 2, 3, 6}},
      {"vendor with a quote", K::General, {.Vendor = "o'neil"}, {2, 4}},
      {"status", K::General, {.Status = "Clo"}, {1, 4, 6}},
      {"percent matches a missing status", K::General, {.Status = "%"}, {1, 2, 3, 4, 5, 6}},
      {"all together",
       K::General,
       {"1", "Closed", "3/10/2024", "3/10/2024", "1", "Acme", "Main", "S-100", "Bright", "Closed"},
       {1}},
      {"no match", K::General, {.Client = "Nobody"}, {}},
      {"invoice: closed and invoiced", K::Invoice, {}, {1, 3, 4, 6}},
      {"invoice: by invoice date",
       K::Invoice,
       {.DateType = "InvoiceDate", .StartDate = "2/1/2024", .EndDate = "2/29/2024"},
       {3}},
      {"invoice: by maint date",
       K::Invoice,
       {.DateType = "MaintDate", .StartDate = "4/2/2024", .EndDate = "4/2/2024"},
       {4}},
      {"invoice: vendor", K::Invoice, {.Vendor = "Bright"}, {1, 3, 6}},
      {"send: closed only", K::InvoiceSend, {}, {1, 4, 6}},
      {"send: ignores InvoiceDate",
       K::InvoiceSend,
       {.DateType = "InvoiceDate", .StartDate = "1/1/2030"},
       {1, 4, 6}},
      {"send: maint date", K::InvoiceSend, {.DateType = "MaintDate", .EndDate = "3/5/2024"}, {1}},
      {"send: client and site", K::InvoiceSend, {.ClientID = "1", .ClientSiteNumber = "S-11"}, {4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new object for each row, so that the checks on the count and the command below cannot be
    // affected by an earlier search.
    cLogMaints m;
    // Each kind has its own method; whatever is neither General nor Invoice goes to the search for
    // invoices to send.
    std::string xml = c.kind == K::General   ? m.LoadBySearchCriteria(c.c)
                      : c.kind == K::Invoice ? m.LoadByInvoiceSearchCriteria(c.c)
                                             : m.LoadByInvoiceSendSearchCriteria(c.c);
    EXPECT_EQ(Keys(xml, "pkLogMaintID"), c.found) << xml;
    // The rows are handed back as XML and are not loaded as items, so the list stays empty, and no
    // command is left on the object after the search.
    EXPECT_EQ(m.Count(), 0);
    EXPECT_EQ(m.command(), nullptr);
  }
}

// Compares whole elements as text, which fixes the order of the attributes and the form of the
// dates, month first with two digits each.
TEST_F(SearchTest, MaintenanceLogResultsCarryTheirAttributesInOrder) {
  cLogMaints m;
  // The item's name holds no "#", so the site-item key 501 is appended to it.
  EXPECT_EQ(m.LoadBySearchCriteria({.LogMaintID = "1"}),
            "<xml><LogMaint pkLogMaintID=\"1\" DateCreated=\"03/01/2024\" "
            "MaintDate=\"03/05/2024\" pkClientID=\"1\" Client=\"Acme Retail\" "
            "Property=\"Main Street Plaza\" ClientSiteNumber=\"S-100\" "
            "Item=\"Light Pole #501\"/></xml>");
  // An item name with "#" keeps no site-item key; a general entry is "General ".
  EXPECT_NE(m.LoadBySearchCriteria({.LogMaintID = "3"}).find("Item=\"Sign #2\""),
            std::string::npos);
  EXPECT_NE(m.LoadBySearchCriteria({.LogMaintID = "2"}).find("Item=\"General \""),
            std::string::npos);
  // A site item whose item row is missing has no Item; a null date no attribute.
  std::string no_item = m.LoadBySearchCriteria({.LogMaintID = "4"});
  // The site item exists, so the entry is not 'General '. The missing name makes the test for "#"
  // neither true nor false, the case falls through to the name itself, and that is null, so the
  // attribute is left out.
  EXPECT_EQ(no_item.find("Item="), std::string::npos);
  EXPECT_EQ(m.LoadBySearchCriteria({.LogMaintID = "5"}).find("MaintDate="), std::string::npos);
  // The invoice search shows DateInvoiced in place of DateCreated and leaves out pkClientID.
  EXPECT_EQ(m.LoadByInvoiceSearchCriteria({.LogMaintID = "3"}),
            "<xml><LogMaint pkLogMaintID=\"3\" DateInvoiced=\"02/20/2024\" "
            "MaintDate=\"02/02/2024\" Client=\"Acme Retail\" Property=\"Main Street Plaza\" "
            "ClientSiteNumber=\"S-100\" Item=\"Sign #2\"/></xml>");
  // The search for invoices to send goes back to DateCreated but also leaves out pkClientID.
  EXPECT_EQ(m.LoadByInvoiceSendSearchCriteria({.LogMaintID = "6"}),
            "<xml><LogMaint pkLogMaintID=\"6\" DateCreated=\"03/20/2024\" "
            "MaintDate=\"03/21/2024\" Client=\"Acme Retail\" Property=\"Main Street Plaza\" "
            "ClientSiteNumber=\"S-101\" Item=\"General \"/></xml>");
  // The outer element is written even when no row is found, so a caller gets a document and not an
  // empty text.
  EXPECT_EQ(m.LoadBySearchCriteria({.Client = "Nobody"}), "<xml></xml>");
}

// The list is filled first, because the checks for an empty list would prove nothing on a new
// object.
TEST_F(SearchTest, ARefusedCriterionSendsNothingAndLeavesTheListEmpty) {
  cLogMaints m;
  m.LoadByfkSiteItemID(501);
  // Fatal on purpose: without the one loaded item the rest of the test has no meaning.
  ASSERT_EQ(m.Count(), 1);
  const LogMaintCriteria refused[] = {
      {.LogMaintID = "1 or 1=1"},
      {.ClientID = "x"},
      {.DateType = "Created", .StartDate = "3/1/2024') or ('1'='1"},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(Caught([&] { m.LoadBySearchCriteria(c); }).number(), kBadCriterion);
    // The refused search has already dropped the loaded items. A caller that catches the error
    // must not expect to find the old list.
    EXPECT_EQ(m.Count(), 0);
    EXPECT_EQ(m.command(), nullptr);
  }
  // A refused criterion is reported by the error alone and leaves no entry in the log.
  EXPECT_TRUE(Sink().entries().empty());
}

// Follows closed entries through the marking: they leave the search for invoices to send, and the
// invoice search finds them under today's date. The first search fixes the starting point of 1, 4
// and 6.
TEST_F(SearchTest, InvoicingMarksClosedEntriesAsSent) {
  cLogMaints m;
  EXPECT_EQ(Keys(m.LoadByInvoiceSendSearchCriteria({}), "pkLogMaintID"), (Ids{1, 4, 6}));
  // Entry 2 is open and 3 already invoiced: the marking leaves them alone.
  m.MarkInvoicesSent(" 1, 6 ,2,3,999");
  // Blanks around the keys are accepted, and the unknown key 999 raises no error. Entry 4 was not
  // in the list and is still waiting.
  EXPECT_EQ(Keys(m.LoadByInvoiceSendSearchCriteria({}), "pkLogMaintID"), (Ids{4}));
  // The inner query sorts by key, so the joined text reads as the states of entries 1, 2, 3 and 6
  // in that order.
  EXPECT_EQ(db().QueryValue("SELECT group_concat(crStatus, ',') FROM (SELECT crStatus FROM "
                            "LogMaint WHERE pkLogMaintID IN (1, 2, 3, 6) ORDER BY pkLogMaintID)"),
            "Invoiced,Open,Invoiced,Invoiced");
  // Marked today: the invoice search by invoice date finds them.
  std::string today = automation::FormatShortDate(automation::Now());
  // The same day as start and end is enough, since the search compares dates without their time of
  // day. Entry 3 is missing from the result because its invoice date lies in February.
  EXPECT_EQ(Keys(m.LoadByInvoiceSearchCriteria(
                     {.DateType = "InvoiceDate", .StartDate = today, .EndDate = today}),
                 "pkLogMaintID"),
            (Ids{1, 6}));
  // Entry 3 keeps the invoice date it had.
  EXPECT_EQ(db().QueryValue("SELECT DateInvoiced FROM LogMaint WHERE pkLogMaintID = 3"),
            "2024-02-20 00:00:00");
  // An empty list marks nothing.
  EXPECT_NO_THROW(m.MarkInvoicesSent(""));
}

// Several lists begin with the key of a closed entry, such as "1,x". If the keys were marked one
// by one, entry 1 would change before the bad key was reached; the list must be taken whole or not
// at all.
TEST_F(SearchTest, AMalformedListOfKeysIsRefusedAndChangesNothing) {
  cLogMaints m;
  // Loads one item, so that the last check can tell an untouched list from an emptied one.
  m.LoadByfkSiteItemID(501);
  // The rules are stricter than for a search key: "-4" is refused here, while SearchKey accepts
  // "-5". An empty place between or after commas is refused, although a wholly empty list is
  // accepted. 2147483648 is one more than a signed 32-bit integer holds.
  for (const char* list :
       {"1,x", "1,,4", "4,", "1;4", "4 or 1=1", "99999999999", "-4", "4) OR (1=1", "2147483648"}) {
    SCOPED_TRACE(list);
    auto e = Caught([&] { m.MarkInvoicesSent(list); });
    // A bad list raises the provider's error number, not kBadCriterion, so callers must tell the
    // two refusals apart.
    EXPECT_EQ(e.number(), ado::errors::kProvider);
    EXPECT_NE(e.description().find("whole number"), std::string::npos) << e.description();
    // The one invoiced entry is entry 3 from the seeded data. Checking after each list shows at
    // once which of them changed something.
    EXPECT_EQ(db().QueryValue("SELECT count(*) FROM LogMaint WHERE crStatus = 'Invoiced'"), "1");
  }
  // The items are not touched by the marking, and nothing was logged.
  EXPECT_EQ(m.Count(), 1);
  EXPECT_TRUE(Sink().entries().empty());
}

// The client key limits each search to that client's vendors; the name and the flag narrow it
// further.
TEST_F(SearchTest, VendorSearchSelectsTheClientsVendorsWithTheirCosts) {
  // The flag is read as text: an empty one and "0" keep to active vendors, and other values let
  // inactive ones in, even "False". Vendor 3 is the inactive one, so it shows which way a value
  // was read. Client 40000 checks that keys beyond 16 bits reach the query whole.
  const struct {
    const char* name;
    const char* vendor;
    const char* include_inactive;
    const char* client;
    Ids found;
  } cases[] = {
      {"active only", "", "", "1", {1, 2}},
      {"0 is active only", "", "0", "1", {1, 2}},
      {"1 lets inactive in", "", "1", "1", {1, 2, 3}},
      {"False lets inactive in", "", "False", "1", {1, 2, 3}},
      {"name with a quote", "O'Neil", "", "1", {2}},
      {"percent matches every name", "%", "yes", "1", {1, 2, 3}},
      {"other client", "", "", "2", {4}},
      {"a key beyond 16 bits", "", "", "40000", {5}},
      {"no match", "Nobody", "", "1", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cVendors v;
    std::string xml = v.LoadBySearchCriteria(c.vendor, c.include_inactive, c.client);
    EXPECT_EQ(Keys(xml, "pkVendorID"), c.found) << xml;
    // An empty set of keys could also come from XML without the expected attribute, so the text
    // itself is compared when nothing should be found.
    if (c.found.empty()) {
      EXPECT_EQ(xml, "<xml></xml>");
    }
    EXPECT_EQ(v.Count(), 0);
  }
  cVendors v;
  // The flag "1" brings inactive vendor 3 into the result, which the last cost check below needs.
  std::string xml = v.LoadBySearchCriteria("", "1", "1");
  // The sum over every line of every entry; a vendor without entries costs 0.
  EXPECT_NE(xml.find("<Vendor ClientVendorID=\"V-1\" pkVendorID=\"1\" Vendor=\"Bright Lights\" "
                     "Status=\"active\" Cost=\"37.5"),
            std::string::npos)
      << xml;
  // The key directly follows the element's name, so this vendor has no ClientVendorID attribute.
  // The cost is matched without its closing quote, which leaves the number of decimals open: "30"
  // and "30.0000" both pass.
  EXPECT_NE(xml.find("<Vendor pkVendorID=\"2\" Vendor=\"O'Neil Electric\" Status=\"active\" "
                     "Cost=\"30"),
            std::string::npos)
      << xml;
  // The vendor has no entries, yet the outer joins keep its row, and the missing amount is counted
  // as 0.
  EXPECT_NE(xml.find("pkVendorID=\"3\" Vendor=\"Closed Shop\" Status=\"inactive\" Cost=\"0"),
            std::string::npos)
      << xml;
  // The object has just completed a search, so this also shows that a refusal leaves no command
  // behind on an object already used.
  for (const char* bad : {"", "one", "1 OR 1=1"}) {
    EXPECT_EQ(Caught([&] { v.LoadBySearchCriteria("", "", bad); }).number(), kBadCriterion);
    EXPECT_EQ(v.command(), nullptr);
  }
}

// The client key is part of each row because the search refuses to run without it.
TEST_F(SearchTest, InspectionSearchSelectsByEachCriterion) {
  // Inspection 4 has no date. It is found by client, inspector or site, but an open-ended range
  // leaves it out as well, since a comparison with a null date is not true: "until 4/10/2024"
  // gives 1 and 2. The time of day is cut off before comparing, so an inspection on the afternoon
  // of the end date still counts.
  const struct {
    const char* name;
    LightingCriteria c;
    Ids found;
  } cases[] = {
      {"client only", {.ClientID = "1"}, {1, 2, 4}},
      {"other client", {.ClientID = "2"}, {3}},
      {"key", {.pkLightingInspection = "2", .ClientID = "1"}, {2}},
      {"inspector", {.ClientID = "1", .fkInspectorPersonID = "900"}, {1, 4}},
      {"from", {.StartDate = "4/1/2024", .ClientID = "1"}, {2}},
      {"until the day, its afternoon included", {.EndDate = "4/10/2024", .ClientID = "1"}, {1, 2}},
      {"range", {.StartDate = "3/2/2024", .EndDate = "3/2/2024", .ClientID = "1"}, {1}},
      {"property with a quote", {.ClientID = "1", .Property = "Baker's"}, {2}},
      {"percent matches every property", {.ClientID = "1", .Property = "%"}, {1, 2, 4}},
      {"site number", {.ClientID = "1", .ClientSiteNumber = "S-100"}, {1, 4}},
      {"all together", {"1", "3/1/2024", "3/31/2024", "1", "Main", "S-1", "900"}, {1}},
      {"no match", {.ClientID = "40000"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cLightingInspections l;
    std::string xml = l.LoadBySearchCriteria(c.c);
    EXPECT_EQ(Keys(xml, "pkLightingInspectionID"), c.found) << xml;
    if (c.found.empty()) {
      EXPECT_EQ(xml, "<xml></xml>");
    }
  }
  cLightingInspections l;
  // Shows the four attributes of a row in their order; the client key used to select it is not
  // among them.
  EXPECT_EQ(l.LoadBySearchCriteria({.pkLightingInspection = "2", .ClientID = "1"}),
            "<xml><LightingInspection pkLightingInspectionID=\"2\" DateInspected=\"04/10/2024\" "
            "Property=\"Baker's Corner\" ClientSiteNumber=\"S-110\"/></xml>");
  // An inspection without a date has no DateInspected attribute.
  EXPECT_EQ(
      l.LoadBySearchCriteria({.pkLightingInspection = "4", .ClientID = "1"}).find("DateInspected="),
      std::string::npos);
  // The type is written out for each element because the loop must deduce one element type from
  // the list, which a bare pair of braces does not allow.
  for (const LightingCriteria& bad :
       {LightingCriteria{}, LightingCriteria{.pkLightingInspection = "2a", .ClientID = "1"},
        LightingCriteria{.StartDate = "soon", .ClientID = "1"}}) {
    EXPECT_EQ(Caught([&] { l.LoadBySearchCriteria(bad); }).number(), kBadCriterion);
  }
}

// Calls the objects by name with variants, as a page does, and expects the same rows as the typed
// calls in the tests above.
TEST_F(SearchTest, PagesPassTheCriteriaLateBound) {
  ObjectPtr m = com::CreateObject("Ziveviza.cLogMaints");
  // The values are matched by position to the entry key, date type, start and end; the criteria
  // after them are left off and select by nothing.
  std::vector<Variant> args = {Variant(""), Variant("Created"), Variant("3/1/2024"),
                               Variant("3/15/2024")};
  Variant xml = com::Invoke(*m, "LoadBySearchCriteria", com::MemberKind::Method, args);
  EXPECT_EQ(Keys(automation::ToText(xml), "pkLogMaintID"), (Ids{1, 2}));
  // The arguments are passed in a vector that the call could write to, so this checks that the
  // search leaves the caller's value as it was.
  EXPECT_EQ(args[1], Variant("Created"));
  // All the criteria may be left off; the search then returns each closed entry.
  EXPECT_EQ(Keys(automation::ToText(com::CallMethod(*m, "LoadByInvoiceSendSearchCriteria")),
                 "pkLogMaintID"),
            (Ids{1, 4, 6}));
  com::CallMethod(*m, "MarkInvoicesSent", {Variant("4")});
  // The list of keys must be given, even though an empty text is accepted for it. The call without
  // it fails as an argument error.
  EXPECT_EQ(Caught([&] { com::CallMethod(*m, "MarkInvoicesSent"); }).number(),
            automation::errors::kArgumentNotOptional);
  // Entry 4 alone has left the search, so the failed call marked nothing further.
  EXPECT_EQ(Keys(automation::ToText(com::CallMethod(*m, "LoadByInvoiceSendSearchCriteria")),
                 "pkLogMaintID"),
            (Ids{1, 6}));

  ObjectPtr v = com::CreateObject("Ziveviza.cVendors");
  // An argument in the middle can be passed as missing, which keeps the client key in its third
  // place.
  EXPECT_EQ(
      Keys(automation::ToText(com::CallMethod(
               *v, "LoadBySearchCriteria", {Variant("O'Neil"), Variant::Missing(), Variant("1")})),
           "pkVendorID"),
      (Ids{2}));
  ObjectPtr l = com::CreateObject("Ziveviza.cLightingInspections");
  // The client key comes fourth, after the inspection key and the two dates, in the same order as
  // the fields of LightingCriteria. The three empty texts before it select by nothing.
  EXPECT_EQ(
      Keys(automation::ToText(com::CallMethod(
               *l, "LoadBySearchCriteria", {Variant(""), Variant(""), Variant(""), Variant("2")})),
           "pkLightingInspectionID"),
      (Ids{3}));
}

}  // namespace
}  // namespace zv::sitework
