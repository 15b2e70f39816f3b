// The search corpus: every batch that the business objects send for their
// searches, with no criteria, with each criterion alone and with all of them
// (quotes in caller text included), run against the real tables with seeded
// rows; each answer is the exact FOR XML AUTO text or the exact rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "platform/automation/error.h"
#include "platform/sqlserver/tsql/tests/corpus_seed.h"
#include "platform/sqlserver/tsql/tests/schema_db.h"
#include "platform/sqlserver/tsql/tests/search_texts.h"

namespace zv::sqlserver::tsql::testing {
namespace {

// The elements of a FOR XML AUTO text without nesting, sorted: for the
// searches whose order is the database's choice.
std::vector<std::string> Elements(const std::string& xml) {
  // Values cannot end an element early, because FOR XML writes > inside a value as &gt;.
  // Duplicates are kept, so a row that comes twice still makes a comparison fail.
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < xml.size()) {
    const std::size_t end = xml.find("/>", start);
    // Text after the last "/>" becomes an element of its own, so a cut or malformed result shows
    // up as a difference instead of being dropped. An empty text skips the loop and gives an empty
    // list.
    if (end == std::string::npos) {
      out.push_back(xml.substr(start));
      break;
    }
    out.push_back(xml.substr(start, end + 2 - start));
    start = end + 2;
  }
  // Both sides of a comparison pass through this sort, which leaves the count and content of the
  // elements as the thing compared.
  std::sort(out.begin(), out.end());
  return out;
}

// No separator goes between the parts, because FOR XML AUTO writes its elements back to back.
// Join({acme, west}) is therefore the exact text of a two-row answer.
std::string Join(std::initializer_list<const char*> parts) {
  std::string out;
  for (const char* p : parts) out += p;
  return out;
}

// One search and its expected answer. The markers hold the values for the "?" places of the text,
// in the order in which those places occur; a batch that carries its criteria as literals leaves
// them empty.
struct XmlCase {
  std::string name;
  std::string text;
  std::string expected;
  std::vector<Variant> markers = {};
};

// The tests share one seeded database and only read from it, so they can run in any order. A test
// that inserts rows must open a SchemaDb of its own, or the exact answers of the others would
// change.
class SearchCorpus : public ::testing::Test {
 protected:
  // GoogleTest calls this once before the first test of the suite, so the seed is loaded once and
  // not for each test.
  static void SetUpTestSuite() {
    db_ = std::make_unique<SchemaDb>();
    db_->Exec(kCorpusSeed);
  }
  // Closes the database when the suite ends instead of leaving it to the destruction of static
  // objects at program exit.
  static void TearDownTestSuite() { db_.reset(); }

  // ordered: the search asks for an order, so the text must match exactly.
  static void Check(const std::vector<XmlCase>& cases, bool ordered) {
    for (const XmlCase& c : cases) {
      // Adds the case name to each failure reported in this pass of the loop; without it a
      // mismatch would not tell which row of the table failed.
      SCOPED_TRACE(c.name);
      Outcome out;
      try {
        out = db_->Run(c.text, c.markers);
      } catch (const automation::Error& e) {
        // A batch that throws is recorded with its full text and the loop goes on, so one failing
        // search does not hide the results of the cases after it.
        ADD_FAILURE() << e.description() << "\n" << c.text;
        continue;
      }
      if (ordered) {
        EXPECT_EQ(out.xml, c.expected);
      } else {
        // Without an ORDER BY the rows may come in any order, so the two texts are compared as
        // sorted elements. Attribute order inside an element still has to match exactly.
        EXPECT_EQ(Elements(out.xml), Elements(c.expected));
      }
    }
  }

  // Takes the first column of each row in the order of the result, so a comparison of keys also
  // checks the ORDER BY. The loaders select *, which makes the key the first column of its table.
  static std::vector<std::int32_t> Keys(const Outcome& out) {
    std::vector<std::int32_t> keys;
    for (const auto& row : out.rows) keys.push_back(row.at(0).as<std::int32_t>());
    return keys;
  }

  static std::unique_ptr<SchemaDb> db_;
};
std::unique_ptr<SchemaDb> SearchCorpus::db_;

// The batch ends in ORDER BY Client.[Name], so the joined texts below are in name order and are
// compared exactly. Acme Corp comes before acme west although their first letters differ in case.
TEST_F(SearchCorpus, ClientSearch) {
  const char* acme = R"(<Client pkClientID="1" Client="Acme Corp" Status="active"/>)";
  const char* west = R"(<Client pkClientID="4" Client="acme west" Status="active"/>)";
  const char* obrien = R"(<Client pkClientID="2" Client="O'Brien &amp; Sons" Status="active"/>)";
  const char* zeta = R"(<Client pkClientID="3" Client="Zeta &lt;Old&gt;" Status="inactive"/>)";
  // Only an empty flag or exactly "0" leaves out inactive clients: "0 " with a blank already lets
  // Zeta in. Wildcards in the caller's text stay active, so a_m matches "Acm" and [xz]eta matches
  // "Zeta". A search without rows gives an empty text, as "zeta" does while inactive clients are
  // left out.
  Check({{"no criteria", ClientSearch("", ""), Join({acme, west, obrien})},
         {"inactive included", ClientSearch("", "1"), Join({acme, west, obrien, zeta})},
         {"0 is active only", ClientSearch("", "0"), Join({acme, west, obrien})},
         {"0 and a blank includes inactive", ClientSearch("", "0 "),
          Join({acme, west, obrien, zeta})},
         {"name, any case", ClientSearch("ACME", ""), Join({acme, west})},
         {"quote in the name", ClientSearch("o'brien", ""), obrien},
         {"percent matches all", ClientSearch("%", ""), Join({acme, west, obrien})},
         {"underscore is one character", ClientSearch("a_m", ""), Join({acme, west})},
         {"bracket set", ClientSearch("[xz]eta", "1"), zeta},
         {"inactive only by name", ClientSearch("zeta", ""), ""},
         {"all criteria", ClientSearch("Zeta <", "true"), zeta}},
        true);
}

// The query tests the client and the group together, so group 10 asked for with client 2 gives
// nothing. The order ignores case: alpha comes before Zulu, while a comparison by character code
// would put the capital Z first.
TEST_F(SearchCorpus, SubGroupDropDown) {
  Check(
      {{"the group's subgroups by name", SubGroupDropDown(1, 10),
        R"(<dropdown Value="101" OptionValue="alpha"/><dropdown Value="100" OptionValue="Zulu"/>)"},
       {"another client's group", SubGroupDropDown(2, 10), ""},
       {"negative key", SubGroupDropDown(-1, 10), ""},
       {"second group", SubGroupDropDown(2, 11), R"(<dropdown Value="102" OptionValue="Other"/>)"}},
      true);
}

TEST_F(SearchCorpus, PersonSearch) {
  // A null column has no attribute in FOR XML AUTO. This row has no fax, so Fax is missing, while
  // AddressHd comes from a CASE that never gives null and is present in each row, if need be as
  // "".
  const char* p1 =
      R"(<Person pkPersonID="1" PersonName="John Q Public" SortPersonName="Public, John Q" Email="jp@x.com" Phone="555-1000" Status="Active" Address1="1 Main" AddressHd="Address" ContactType="Employee"/>)";
  const char* p2 =
      R"(<Person pkPersonID="2" PersonName="Mary O'Hara" SortPersonName="O'Hara, Mary" Email="mary@sparks.com" Fax="555-2001" Phone="555-2000 Ext:12" Status="Active" AddressHd="" ContactType="Vendor" Vendor="Sparks Electric"/>)";
  // The middle name here is an empty string and not null, so its CASE still adds the separating
  // blank: "Ann" + " " + "" + " " + "Tenant" has two blanks, and the sort name ends in one.
  const char* p3 =
      R"(<Person pkPersonID="3" PersonName="Ann  Tenant" SortPersonName="Tenant, Ann " Status="Inactive" AddressHd="" ContactType="Tenant" Tenant="Shop One"/>)";
  // Linked to both a vendor and a tenant: the CASE tests the vendor first and says Vendor, yet the
  // search for tenants finds this row too. Its address is two blanks, which T-SQL takes as equal
  // to '', so AddressHd stays empty.
  const char* p4 =
      R"(<Person pkPersonID="4" PersonName="Bob Both" SortPersonName="Both, Bob" Phone="555-4000" Status="Active" Address1="  " AddressHd="" ContactType="Vendor" Vendor="Sparks Electric" Tenant="Shop One"/>)";
  auto text = [](const PersonCriteria& c) { return PersonSearch(c); };
  // The markers must match the conditions that PersonSearch really adds. In the last case the
  // middle name is empty and adds none, and the flag and the contact type never take a marker, so
  // six criteria need just "Bo", "Bo" and "1". A contact type of "vendor" equals none of the three
  // known words and leaves the result as it was.
  Check({{"no criteria", text({}), Join({p1, p2, p4})},
         {"inactive included", text({.include_inactive = "1"}), Join({p1, p2, p3, p4})},
         {"first name", text({.first = "m"}), p2, {"m"}},
         {"first name pattern", text({.first = "%"}), Join({p1, p2, p4}), {"%"}},
         {"middle name", text({.middle = "q"}), p1, {"q"}},
         {"last name with a quote", text({.last = "o'h"}), p2, {"o'h"}},
         {"client", text({.include_inactive = "1", .client_id = "2"}), p3, {"2"}},
         {"tenants", text({.contact_type = "Tenant"}), p4},
         {"tenants, inactive too", text({.include_inactive = "x", .contact_type = "Tenant"}),
          Join({p3, p4})},
         {"employees", text({.contact_type = "Employee"}), p1},
         {"kind in another case filters nothing", text({.contact_type = "vendor"}),
          Join({p1, p2, p4})},
         {"all criteria", text({"Bo", "", "Bo", "1", "1", "Vendor"}), p4, {"Bo", "Bo", "1"}}},
        false);
}

// The key column is a number, so the server converts the text parameter to a number for the
// comparison. Text that cannot be converted must raise an error and not quietly give an empty
// result. "1 OR 1=1" arrives as one value and fails in the same way; it never becomes part of the
// condition.
TEST_F(SearchCorpus, PersonClientKeyThatIsNoNumberFails) {
  EXPECT_THROW(db_->Run(PersonSearch({.client_id = "abc"}), {"abc"}), automation::Error);
  EXPECT_THROW(db_->Run(PersonLoadByClientID(), {"1 OR 1=1"}), automation::Error);
}

TEST_F(SearchCorpus, PersonLoaders) {
  // With both flags false the batch demands that middle name and phone are empty or null. Person 3
  // meets this with an empty middle name and a null phone, so both halves of the OR are used.
  EXPECT_EQ(Keys(db_->Run(PersonLoadByNamePhone(false, false), {"Ann", "Tenant"})),
            (std::vector<std::int32_t>{3}));
  EXPECT_EQ(Keys(db_->Run(PersonLoadByNamePhone(false, true), {"Mary", "O'Hara", "555-2000"})),
            (std::vector<std::int32_t>{2}));
  EXPECT_EQ(Keys(db_->Run(PersonLoadByNamePhone(true, true), {"John", "Q", "Public", "555-1000"})),
            (std::vector<std::int32_t>{1}));
  // Name and phone are right, but this person has the middle name Q. A false first flag means "has
  // no middle name" and not "any middle name", so nothing is found.
  EXPECT_TRUE(
      db_->Run(PersonLoadByNamePhone(false, true), {"John", "Public", "555-1000"}).rows.empty());
  // Phones are compared as written: 5552000 is not 555-2000.
  EXPECT_TRUE(
      db_->Run(PersonLoadByNamePhone(false, true), {"Mary", "O'Hara", "5552000"}).rows.empty());
  const Outcome by_client = db_->Run(PersonLoadByClientID(), {"1"});
  // The order is by first name: Bob (4), John (1), Mary (2). Person 3 belongs to another client
  // and is missing.
  EXPECT_EQ(Keys(by_client), (std::vector<std::int32_t>{4, 1, 2}));
  // An ASSERT and not an EXPECT, because the next line indexes into the columns and must not run
  // when there are too few.
  ASSERT_EQ(by_client.columns.size(), 22u);
  EXPECT_EQ(by_client.columns[4].name, "FirstName");
}

TEST_F(SearchCorpus, SiteUserSearch) {
  const char* u120 =
      R"(<Person pkPersonID="1" PersonName="John Q Public" SortPersonName="Public, John Q" Email="jp@x.com" Phone="555-1000" Login="jpublic" Status="Active"/>)";
  const char* u121 =
      R"(<Person pkPersonID="2" PersonName="Mary O'Hara" SortPersonName="O'Hara, Mary" Email="mary@sparks.com" Phone="555-2000 Ext:12" Login="mary" Status="Active"/>)";
  // The second login of person 2. Login is part of the DISTINCT list, so one person with two
  // logins gives two elements with the same pkPersonID. The status is that of the login and not of
  // the person.
  const char* u122 =
      R"(<Person pkPersonID="2" PersonName="Mary O'Hara" SortPersonName="O'Hara, Mary" Email="mary@sparks.com" Phone="555-2000 Ext:12" Login="mary.old" Status="Inactive"/>)";
  const char* u123 =
      R"(<Person pkPersonID="3" PersonName="Ann  Tenant" SortPersonName="Tenant, Ann " Login="o'ann" Status="Active"/>)";
  auto text = [](const SiteUserCriteria& c) { return SiteUserSearch(c); };
  // A login must match whole, so MARY finds mary and not mary.old, while e-mail and client name
  // match anywhere in the value. In the last case the middle name is empty and the flag takes no
  // marker, which leaves six markers for seven filled criteria.
  Check({{"no criteria", text({}), Join({u120, u121, u123})},
         {"inactive included", text({.include_inactive = "1"}), Join({u120, u121, u122, u123})},
         {"first name", text({.first = "j"}), u120, {"j"}},
         {"middle name", text({.middle = "Q"}), u120, {"Q"}},
         {"last name", text({.last = "tenant"}), u123, {"tenant"}},
         {"login equals, any case", text({.user = "MARY"}), u121, {"MARY"}},
         {"e-mail contains", text({.email = "sparks"}), u121, {"sparks"}},
         {"client key", text({.client_id = "1"}), u120, {"1"}},
         {"client key, inactive too",
          text({.include_inactive = "1", .client_id = "1"}),
          Join({u120, u122}),
          {"1"}},
         {"client name with a quote", text({.client = "o'brien"}), u123, {"o'brien"}},
         {"all criteria",
          text({"M", "", "O'", "mary.old", "@", "1", "1", "acme"}),
          u122,
          {"M", "O'", "mary.old", "@", "1", "acme"}}},
        false);
}

TEST_F(SearchCorpus, SiteUserLoadByLogin) {
  EXPECT_EQ(Keys(db_->Run(SiteUserLoadByLogin("o'ann"))), (std::vector<std::int32_t>{123}));
  // The = of T-SQL ignores trailing blanks as well as case here, so the padded capitals still find
  // the login mary.
  EXPECT_EQ(Keys(db_->Run(SiteUserLoadByLogin("MARY  "))), (std::vector<std::int32_t>{121}));
  // An empty login adds no WHERE, so the result is the whole table and not an empty one. Callers
  // cannot use it to ask for "no such user".
  EXPECT_EQ(db_->Run(SiteUserLoadByLogin("")).rows.size(), 4u);
  EXPECT_TRUE(db_->Run(SiteUserLoadByLogin("nobody")).rows.empty());
  // The doubled quotes keep the whole text inside one literal, so it is compared as a strange
  // login name and matches no row.
  EXPECT_TRUE(db_->Run(SiteUserLoadByLogin("x' OR '1'='1")).rows.empty());
}

TEST_F(SearchCorpus, LogMaintSearch) {
  const char* e70 =
      R"(<LogMaint pkLogMaintID="70" DateCreated="01/10/2003" MaintDate="01/15/2003" pkClientID="1" Client="Acme Corp" Property="Main Street Mall" ClientSiteNumber="S-100" Item="General "/>)";
  // The item itself is named "Light Pole" without a #, so the batch appends the key of the site
  // item: "Light Pole" + " #" + "50".
  const char* e71 =
      R"(<LogMaint pkLogMaintID="71" DateCreated="02/01/2003" MaintDate="02/01/2003" pkClientID="1" Client="Acme Corp" Property="Main Street Mall" ClientSiteNumber="S-100" Item="Light Pole #50"/>)";
  // This item name already contains a #, so it is taken as it is and no key is added.
  const char* e72 =
      R"(<LogMaint pkLogMaintID="72" DateCreated="03/04/2003" MaintDate="03/05/2003" pkClientID="1" Client="Acme Corp" Property="Main Street Mall" ClientSiteNumber="S-100" Item="Sign #2"/>)";
  // Neither MaintDate nor Item is present. The entry has a site item, or it would read "General ",
  // but the item name is null; the CASE then falls to its ELSE and returns that null, which FOR
  // XML leaves out.
  const char* e73 =
      R"(<LogMaint pkLogMaintID="73" DateCreated="04/01/2003" pkClientID="1" Client="Acme Corp" Property="Main Street Mall" ClientSiteNumber="S-100"/>)";
  const char* e74 =
      R"(<LogMaint pkLogMaintID="74" DateCreated="05/01/2003" MaintDate="05/01/2003" pkClientID="2" Client="O'Brien &amp; Sons" Property="Harbor" Item="General "/>)";
  auto text = [](const LogMaintCriteria& c) {
    return LogMaintSearch(LogMaintSearchKind::General, c);
  };
  // Date ranges include both ends: 20030201 to 20030304 finds entries created on exactly those
  // days. The date type is compared in C++ with regard to case, so "created" selects no column and
  // the start date is ignored. In "key and client" the client key is directly followed by AND, as
  // in "pkClientID = 1AND Client.[Name]", and has to be read as a number and a keyword.
  Check(
      {{"no criteria", text({}), Join({e70, e71, e72, e73, e74})},
       {"key", text({.log_maint_id = "72"}), e72},
       {"created between",
        text({.date_type = "Created", .start_date = "20030201", .end_date = "20030304"}),
        Join({e71, e72})},
       {"created from", text({.date_type = "Created", .start_date = "20030401"}), Join({e73, e74})},
       {"created until", text({.date_type = "Created", .end_date = "20030110"}), e70},
       {"closed between",
        text({.date_type = "Closed", .start_date = "20030101", .end_date = "20030131"}), e70},
       {"closed until", text({.date_type = "Closed", .end_date = "20030120"}), e70},
       {"date type in another case", text({.date_type = "created", .start_date = "20030401"}),
        Join({e70, e71, e72, e73, e74})},
       {"client key", text({.client_id = "2"}), e74},
       {"client name with a quote", text({.client = "o'brien"}), e74},
       {"property", text({.property = "main"}), Join({e70, e71, e72, e73})},
       {"property matching nothing", text({.property = "neil"}), ""},
       {"site number", text({.client_site_number = "S-1"}), Join({e70, e71, e72, e73})},
       {"vendor with a quote", text({.vendor = "o'neil"}), Join({e72, e73})},
       {"vendor percent", text({.vendor = "%"}), Join({e70, e71, e72, e73, e74})},
       {"status", text({.status = "clos"}), Join({e70, e74})},
       {"status percent takes a null status", text({.status = "%"}),
        Join({e70, e71, e72, e73, e74})},
       {"key and client: 7AND", text({.log_maint_id = "71", .client_id = "1", .client = "acme"}),
        e71},
       {"all criteria",
        text({"71", "Created", "20030101", "20031231", "1", "acme", "mall", "S-100", "sparks",
              "inv"}),
        e71}},
      false);
}

TEST_F(SearchCorpus, LogMaintInvoiceSearches) {
  // This entry has no invoice date, so DateInvoiced is missing. Unlike the general search, the two
  // invoice searches do not return pkClientID.
  const char* i70 =
      R"(<LogMaint pkLogMaintID="70" MaintDate="01/15/2003" Client="Acme Corp" Property="Main Street Mall" ClientSiteNumber="S-100" Item="General "/>)";
  const char* i71 =
      R"(<LogMaint pkLogMaintID="71" DateInvoiced="03/01/2003" MaintDate="02/01/2003" Client="Acme Corp" Property="Main Street Mall" ClientSiteNumber="S-100" Item="Light Pole #50"/>)";
  const char* i74 =
      R"(<LogMaint pkLogMaintID="74" MaintDate="05/01/2003" Client="O'Brien &amp; Sons" Property="Harbor" Item="General "/>)";
  const char* s70 =
      R"(<LogMaint pkLogMaintID="70" DateCreated="01/10/2003" MaintDate="01/15/2003" Client="Acme Corp" Property="Main Street Mall" ClientSiteNumber="S-100" Item="General "/>)";
  const char* s74 =
      R"(<LogMaint pkLogMaintID="74" DateCreated="05/01/2003" MaintDate="05/01/2003" Client="O'Brien &amp; Sons" Property="Harbor" Item="General "/>)";
  auto invoice = [](const LogMaintCriteria& c) {
    return LogMaintSearch(LogMaintSearchKind::Invoice, c);
  };
  auto send = [](const LogMaintCriteria& c) {
    return LogMaintSearch(LogMaintSearchKind::InvoiceSend, c);
  };
  // The invoice search takes the statuses Invoiced and Closed, the send search just Closed, so
  // entry 71 appears in the first group only. For the send search "InvoiceDate" names no column;
  // both rows come back although their invoice dates are null and would fail a date condition. The
  // last case uses the same day as start and end and still finds the entry of 20030115.
  Check(
      {{"invoice: no criteria", invoice({}), Join({i70, i71, i74})},
       {"invoice: key", invoice({.log_maint_id = "74"}), i74},
       {"invoice: invoiced from", invoice({.date_type = "InvoiceDate", .start_date = "20030301"}),
        i71},
       {"invoice: maintained until", invoice({.date_type = "MaintDate", .end_date = "20030201"}),
        Join({i70, i71})},
       {"invoice: client key", invoice({.client_id = "1"}), Join({i70, i71})},
       {"invoice: client", invoice({.client = "o'"}), i74},
       {"invoice: property", invoice({.property = "harb"}), i74},
       {"invoice: site number", invoice({.client_site_number = "100"}), Join({i70, i71})},
       {"invoice: vendor", invoice({.vendor = "harbor"}), i74},
       {"invoice: all criteria",
        invoice({"71", "InvoiceDate", "20030201", "20030331", "1", "acme", "mall", "S-", "sparks"}),
        i71},
       {"send: no criteria", send({}), Join({s70, s74})},
       {"send: invoice date is no date type here",
        send({.date_type = "InvoiceDate", .start_date = "20030501"}), Join({s70, s74})},
       {"send: maintained between",
        send({.date_type = "MaintDate", .start_date = "20030501", .end_date = "20030531"}), s74},
       {"send: client key", send({.client_id = "1"}), s70},
       {"send: all criteria",
        send({"70", "MaintDate", "20030115", "20030115", "1", "Acme", "Main", "S-100", "Sparks"}),
        s70}},
      false);
}

TEST_F(SearchCorpus, VendorSearch) {
  const char* v60 =
      R"(<Vendor ClientVendorID="V-1" pkVendorID="60" Vendor="Sparks Electric" Status="active" Cost="13.5050"/>)";
  const char* v61 =
      R"(<Vendor pkVendorID="61" Vendor="O'Neil Paving" Status="active" Cost="0.5000"/>)";
  const char* v62 =
      R"(<Vendor ClientVendorID="V-3" pkVendorID="62" Vendor="Gone Ltd" Status="inactive" Cost="0.0000"/>)";
  // Cost is a sum with four decimals. A vendor without log entries or parts stays in the result
  // with 0.0000, thanks to the outer joins and IsNull. The flag is not read as a boolean: "False"
  // is neither empty nor "0" and so includes inactive vendors.
  Check({{"the client's active vendors", VendorSearch("", "", 1), Join({v60, v61})},
         {"inactive included", VendorSearch("", "False", 1), Join({v60, v61, v62})},
         {"name with a quote", VendorSearch("o'neil", "", 1), v61},
         {"percent", VendorSearch("%", "0", 1), Join({v60, v61})},
         {"vendor without entries", VendorSearch("", "", 2),
          R"(<Vendor pkVendorID="63" Vendor="Harbor Works" Status="active" Cost="0.0000"/>)"},
         {"no such client", VendorSearch("", "", 9), ""},
         {"all criteria", VendorSearch("gone", "1", 1), v62}},
        false);
}

TEST_F(SearchCorpus, LightingSearch) {
  const char* l90 =
      R"(<LightingInspection pkLightingInspectionID="90" DateInspected="06/01/2003" Property="Main Street Mall" ClientSiteNumber="S-100"/>)";
  const char* l91 =
      R"(<LightingInspection pkLightingInspectionID="91" DateInspected="06/15/2003" Property="O'Neil Plaza" ClientSiteNumber="S-200"/>)";
  // An inspection without a date. It appears while no date is asked for and drops out of each date
  // search, since a comparison with null is never true.
  const char* l93 =
      R"(<LightingInspection pkLightingInspectionID="93" Property="Main Street Mall" ClientSiteNumber="S-100"/>)";
  auto text = [](const LightingCriteria& c) { return LightingSearch(c); };
  // The time of day is cut off before comparing, so an end date of 20030601 still includes an
  // inspection on the afternoon of that day. The client key is part of each batch, and an unknown
  // client gives an empty text. The criteria in braces must follow the member order, which is why
  // client_id stands between the dates and the property.
  Check(
      {{"client only", text({.client_id = 1}), Join({l90, l91, l93})},
       {"key: 91AND", text({.inspection_id = "91", .client_id = 1}), l91},
       {"inspector", text({.client_id = 1, .inspector_id = "1"}), l90},
       {"until the day of an afternoon inspection", text({.end_date = "20030601", .client_id = 1}),
        l90},
       {"from", text({.start_date = "20030602", .client_id = 1}), l91},
       {"between, both days",
        text({.start_date = "20030601", .end_date = "20030615", .client_id = 1}), Join({l90, l91})},
       {"property with a quote", text({.client_id = 1, .property = "o'neil"}), l91},
       {"property percent", text({.client_id = 1, .property = "%"}), Join({l90, l91, l93})},
       {"site number", text({.client_id = 1, .client_site_number = "200"}), l91},
       {"another client", text({.client_id = 2}),
        R"(<LightingInspection pkLightingInspectionID="92" DateInspected="07/01/2003" Property="Harbor"/>)"},
       {"no such client", text({.client_id = 5}), ""},
       {"all criteria", text({"90", "20030101", "20031231", 1, "mall", "S-1", "1"}), l90}},
      false);
}

TEST_F(SearchCorpus, SitePlanSearch) {
  const char* p30 =
      R"(<SitePlan pkSitePlanID="30" ImageName="mall.gif" Status="active" Client="Acme Corp" Property="Main Street Mall"/>)";
  const char* p31 =
      R"(<SitePlan pkSitePlanID="31" ImageName="plaza.gif" Status="inactive" Client="Acme Corp" Property="O'Neil Plaza"/>)";
  const char* p32 =
      R"(<SitePlan pkSitePlanID="32" ImageName="harbor.gif" Status="active" Client="O'Brien &amp; Sons" Property="Harbor"/>)";
  auto text = [](const SitePlanCriteria& c) { return SitePlanSearch(c); };
  // Plan 31 is inactive, so the search for its property must set the flag to find it. The last
  // case fills the criteria by position and leaves the flag empty, which keeps the restriction to
  // active plans.
  Check({{"no criteria", text({}), Join({p30, p32})},
         {"inactive included", text({.include_inactive = "1"}), Join({p30, p31, p32})},
         {"image name", text({.image_name = "MALL"}), p30},
         {"client key", text({.client_id = "2"}), p32},
         {"client with a quote", text({.client = "o'brien"}), p32},
         {"property with a quote", text({.include_inactive = "1", .property = "o'neil"}), p31},
         {"site number", text({.client_site_number = "S-"}), p30},
         {"all criteria", text({"mall", "", "1", "acme", "main", "100"}), p30}},
        false);
}

TEST_F(SearchCorpus, ItemSearch) {
  const char* i40 =
      R"(<Item pkItemID="40" Item="Light Pole" LinkWidth="10" LinkHeight="20" Status="active"/>)";
  const char* i41 =
      R"(<Item pkItemID="41" Item="Sign #2" LinkWidth="5" LinkHeight="5" Status="active"/>)";
  const char* i42 =
      R"(<Item pkItemID="42" Item="Old Bench" LinkWidth="3" LinkHeight="3" Status="inactive"/>)";
  const char* i43 =
      R"(<Item pkItemID="43" Item="O'Hare Lamp" LinkWidth="1" LinkHeight="1" Status="active"/>)";
  // No order is asked for, so the elements are compared sorted. The name matches anywhere and in
  // any case, and [s]ign is a pattern, not literal brackets.
  Check({{"no criteria", ItemSearch("", ""), Join({i40, i41, i43})},
         {"inactive included", ItemSearch("", "1"), Join({i40, i41, i42, i43})},
         {"name", ItemSearch("lamp", ""), i43},
         {"name with a quote", ItemSearch("o'hare", ""), i43},
         {"bracket set", ItemSearch("[s]ign", ""), i41},
         {"inactive name, active only", ItemSearch("bench", "0"), ""},
         {"all criteria", ItemSearch("bench", "1"), i42}},
        false);
}

TEST_F(SearchCorpus, ItemLoadByItem) {
  EXPECT_EQ(Keys(db_->Run(ItemLoadByItem("sign #2"))), (std::vector<std::int32_t>{41}));
  // Trailing blanks do not count in the comparison, and the quote in the name must survive
  // doubling.
  EXPECT_EQ(Keys(db_->Run(ItemLoadByItem("O'Hare Lamp  "))), (std::vector<std::int32_t>{43}));
  // An empty name means no condition, so the inactive item is among the four rows.
  EXPECT_EQ(db_->Run(ItemLoadByItem("")).rows.size(), 4u);
  // This loader compares the whole name: "Lamp" finds nothing here, while the item search finds
  // O'Hare Lamp by the same word.
  EXPECT_TRUE(db_->Run(ItemLoadByItem("Lamp")).rows.empty());
}

// The client search over names beyond ASCII: the criterion matches without
// regard to case but with regard to accents, and the names come in dictionary
// order.
TEST(SearchCorpusText, ClientSearchComparesTextAsTheServer) {
  // A database of its own, because these names would otherwise turn up in the client answers of
  // the shared one.
  SchemaDb db;
  db.Exec(
      "INSERT INTO Client (pkClientID, Name, IsActive) VALUES (1, 'CAFÉ SOCIÉTÉ', 1), "
      "(2, 'Cafe Noir', 1), (3, 'Zeta', 1), (4, 'École du Nord', 1), (5, 'émile & fils', 1), "
      "(6, 'Ökonom', 1), (7, 'Okonom', 1), (8, 'ÖKONOMIE', 1), (9, 'öKONOM', 0)");
  // Cuts the client names out of the XML in result order and joins them with |. The text stays
  // encoded, which is why the list below expects &amp; in one name.
  auto names = [&](const std::string& criterion) {
    std::string out;
    const std::string xml = db.Run(ClientSearch(criterion, "")).xml;
    // The search text includes the equals sign and the quote, so it cannot match inside
    // pkClientID=", where ID follows Client.
    for (std::size_t at = xml.find("Client=\""); at != std::string::npos;
         at = xml.find("Client=\"", at + 1)) {
      // Skips the 8 characters of Client=" to the start of the value. The next quote is its end,
      // since FOR XML writes a quote inside such a value as &quot;.
      const std::size_t start = at + 8;
      out += (out.empty() ? "" : "|") + xml.substr(start, xml.find('"', start) - start);
    }
    return out;
  };
  // The inactive öKONOM is missing from the answers for ÖKO and for the empty criterion. In the
  // full list base letters decide first and accents only break ties: Cafe Noir precedes CAFÉ
  // SOCIÉTÉ because N comes before S, and Okonom precedes Ökonom.
  struct Case {
    const char* criterion;
    const char* names;
  } cases[] = {
      {"café", "CAFÉ SOCIÉTÉ"},
      {"CAFE", "Cafe Noir"},
      {"société", "CAFÉ SOCIÉTÉ"},
      {"éCOLE", "École du Nord"},
      {"ecole", ""},
      {"ÖKO", "Ökonom|ÖKONOMIE"},
      {"oko", "Okonom"},
      {"", "Cafe Noir|CAFÉ SOCIÉTÉ|École du Nord|émile &amp; fils|Okonom|Ökonom|ÖKONOMIE|Zeta"},
  };
  for (const Case& c : cases) EXPECT_EQ(names(c.criterion), c.names) << c.criterion;

  // = and DISTINCT and GROUP BY: case folds, accents stay.
  auto rows = [&](const char* text) {
    std::string out;
    for (const auto& row : db.Run(text).rows)
      out += (out.empty() ? "" : "|") + row.at(0).as<std::string>();
    return out;
  };
  EXPECT_EQ(rows("SELECT Name FROM Client WHERE Name = 'café société'"), "CAFÉ SOCIÉTÉ");
  EXPECT_EQ(rows("SELECT Name FROM Client WHERE Name = 'cafe societe'"), "");
  EXPECT_EQ(rows("SELECT Name FROM Client WHERE Name IN ('ÖKONOM', 'x') ORDER BY pkClientID"),
            "Ökonom|öKONOM");
  // The pattern matches Ökonom, Okonom and öKONOM; the _ must stand for one character and not one
  // byte of Ö. DISTINCT merges the two that differ just in case, which leaves 2.
  EXPECT_EQ(db.Run("SELECT DISTINCT Name FROM Client WHERE Name LIKE '_konom'").rows.size(), 2u);
  // É sorts with e and so after d. Of the names above d, École is the first, as c comes before m
  // in émile.
  EXPECT_EQ(rows("SELECT min(Name) AS n FROM Client WHERE Name > 'd'"), "École du Nord");
  // Nine rows give eight groups, because Ökonom and öKONOM fall together while Okonom stays apart.
  EXPECT_EQ(
      db.Run("SELECT Name, count(*) AS n FROM Client GROUP BY Name ORDER BY Name").rows.size(), 8u);
}

TEST_F(SearchCorpus, ALongResultIsWhole) {
  std::string values;
  // Builds one INSERT with the keys 1000 to 3999. The names are identical, but the key is in the
  // DISTINCT list, so DISTINCT merges none of them and TOP alone sets the limit.
  for (int i = 0; i < 3000; ++i)
    values += (i ? "," : "") + std::string("(") + std::to_string(1000 + i) + ", 'Bulk " +
              std::string(40, 'x') + "', 1)";
  SchemaDb db;
  db.Exec("INSERT INTO Client (pkClientID, Name, IsActive) VALUES " + values);
  const std::string xml = db.Run(ClientSearch("bulk", "")).xml;
  EXPECT_EQ(Elements(xml).size(), 1000u);  // top 1000
  // Each element has 98 characters, so 1000 of them make about 98,000, well past 65,536. A result
  // cut at that size would fail here and in the count above.
  EXPECT_GT(xml.size(), 65536u);
}

}  // namespace
}  // namespace zv::sqlserver::tsql::testing
