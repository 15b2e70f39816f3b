// The client collection: the collection contract as cClients follows it, its
// loaders and the client search, against the embedded database.
#include <gtest/gtest.h>

#include "core/client.h"
#include "core/tests/core_testing.h"
#include "platform/automation/conversions.h"

namespace zv::core {
namespace {

using automation::Error;
using automation::Variant;
using testing::CoreTest;
using testing::Caught;
namespace errors = automation::errors;

// Every test starts with three rows whose insertion order (Charlie, alpha, Bravo) differs from
// their name order, so a passing order check can't come from the keys. The mixed case matters too:
// the expected order alpha, Bravo, Charlie ignores case, while a bytewise sort would put alpha
// last.
class ClientsTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    // The last two arguments are SQL fragments for extra columns and their values, each with its
    // own leading comma. Only Charlie gets a City, which leaves alpha's null for the NullFlag
    // check.
    InsertClient("Charlie", true, ", City", ", 'Cville'");
    InsertClient("alpha", true);
    InsertClient("Bravo", false);
  }
  // Positions start at 1. The cast throws std::bad_cast if the item is of another class. The
  // reference doesn't own the item, so it is good only while the list or another ObjectPtr holds
  // it.
  static cClient& ClientAt(const cClients& list, int position) {
    return dynamic_cast<cClient&>(*list.ItemObject(position));
  }
};

TEST_F(ClientsTest, LoadCreatesOneClientPerRowInRowOrder) {
  cClients list;
  list.Load();
  // An ASSERT rather than an EXPECT, because the lines below index positions 1 to 3.
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(ClientAt(list, 1).Value("Name"), Variant("alpha"));
  EXPECT_EQ(ClientAt(list, 2).Value("Name"), Variant("Bravo"));
  EXPECT_EQ(ClientAt(list, 3).Value("City"), Variant("Cville"));
  EXPECT_TRUE(ClientAt(list, 1).NullFlag("City"));
  // A load that succeeds lets go of both its command and its recordset; the failing loads further
  // down leave theirs in place.
  EXPECT_EQ(list.command(), nullptr);
  EXPECT_EQ(list.recordset(), nullptr);
}

TEST_F(ClientsTest, ItemAndRemoveAddressByPositionOnly) {
  cClients list;
  list.Load();
  EXPECT_EQ(list.Item(Variant(2)), list.Item(Variant(2)));
  // The change is read back through a second lookup, which shows that the list hands out the
  // stored object and not a copy.
  ClientAt(list, 2).Put("Name", "changed");
  EXPECT_EQ(ClientAt(list, 2).Value("Name"), Variant("changed"));
  // With three items the valid positions are 1 to 3, so 0 and 4 test both edges. A string gets a
  // different error, even one that reads as a number.
  EXPECT_EQ(Caught([&] { list.Item(Variant(0)); }).number(), errors::kSubscriptOutOfRange);
  EXPECT_EQ(Caught([&] { list.Item(Variant(4)); }).number(), errors::kSubscriptOutOfRange);
  EXPECT_EQ(Caught([&] { list.Item(Variant("1")); }).number(), errors::kInvalidProcedureCall);
  // Held across the removal so that the identity can be compared: removing position 1 moves this
  // item from 2 to 1, and position 3 no longer exists.
  ObjectPtr second = list.ItemObject(2);
  list.Remove(Variant(1));
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list.ItemObject(1), second);
  EXPECT_EQ(Caught([&] { list.Remove(Variant(3)); }).number(), errors::kSubscriptOutOfRange);
}

TEST_F(ClientsTest, LoadingAgainReplacesTheList) {
  cClients list;
  list.Load();
  // This pointer keeps the old alpha alive after the next load drops it from the list; its values
  // must stay readable.
  ObjectPtr kept = list.ItemObject(1);
  // The name is matched as a prefix, and inactive clients are included, since Bravo is inactive.
  list.LoadByName("Br");
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(ClientAt(list, 1).Value("Name"), Variant("Bravo"));
  EXPECT_EQ(dynamic_cast<cClient&>(*kept).Value("Name"), Variant("alpha"));
}

TEST_F(ClientsTest, AnEmptyResultLeavesCountZero) {
  cClients list;
  list.LoadByName("nobody");
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(Caught([&] { list.Item(Variant(1)); }).number(), errors::kSubscriptOutOfRange);
}

TEST_F(ClientsTest, ItemsTakeTheCollectionsKeyNotItsString) {
  cClients list;
  list.Load();
  EXPECT_EQ(list.ConnKey(), "default");
  EXPECT_EQ(ClientAt(list, 1).ConnKey(), "default");
  EXPECT_EQ(ClientAt(list, 1).ConnString(), ConnectionString());
  // The items of one load hold one string between them.
  EXPECT_EQ(&ClientAt(list, 1).ConnString(), &ClientAt(list, 3).ConnString());

  cClients own;
  // Setting a string directly empties the key. Items receive only the key, so they don't see a
  // string set on the list.
  own.ConnString(ConnectionString());
  own.Load();
  EXPECT_EQ(own.ConnKey(), "");
  EXPECT_EQ(ClientAt(own, 1).ConnKey(), "");
  // The key "" derives the default connection.
  EXPECT_EQ(ClientAt(own, 1).ConnString(), ConnectionString());
}

TEST_F(ClientsTest, AFailingLoadReportsAndAFailingLoaderRaisesRawErrors) {
  cClients list;
  list.Load();
  // The list already holds three items here, so the later count of 0 shows that a failed load
  // discards the earlier result too.
  list.ConnString("Provider=SQLOLEDB;Data Source=" + (Dir() / "missing").string() +
                  ";Initial Catalog=zodezerided;uid=gzjghdftlh;pwd=x");
  Error load = Caught([&] { list.Load(); });
  EXPECT_EQ(load.number(), errors::kComponentFailure);
  EXPECT_EQ(load.source(), "Clients.Load");
  EXPECT_EQ(list.Count(), 0);
  // Load reports the failure once to the sink and raises its own component error with its name as
  // the source.
  ASSERT_EQ(Sink().entries().size(), 1u);
  // The failed load left its closed recordset in the field: reading its rows
  // ends at once instead of repeating a row.
  ASSERT_NE(list.recordset(), nullptr);
  EXPECT_EQ(list.recordset()->State(), ado::adStateClosed);
  list.ReadRows();
  EXPECT_EQ(list.Count(), 0);

  cClients other;
  other.Load();
  other.ConnString(list.ConnString());
  // LoadByName lets the original error through and adds nothing to the sink, which is why the
  // entry count below is still 1. Its command also stays set.
  Error raw = Caught([&] { other.LoadByName("a"); });
  EXPECT_NE(raw.number(), errors::kComponentFailure);
  EXPECT_EQ(other.Count(), 0);
  EXPECT_EQ(Sink().entries().size(), 1u);
  EXPECT_NE(other.command(), nullptr);
}

// The rows of a load may reach the items as they are read; a row that fails
// part way through still fails the load as a failing open does: no item
// stays, the recordset is closed, and the error is the one the rows raised.
TEST_F(ClientsTest, ARowThatFailsPartWayFailsTheWholeLoad) {
  // In the embedded database abs() of the smallest 64-bit integer raises "integer overflow". The
  // value is written as a subtraction because 9223372036854775808 doesn't fit a signed 64-bit
  // literal. The CASE triggers it for alpha alone, the second key, so Charlie's row is read before
  // the failure.
  const std::string columns =
      "abs(CASE WHEN Name = 'alpha' THEN -9223372036854775807 - 1 ELSE pkClientID END) "
      "AS pkClientID, fkNoteID, fkPersonID, Name, ContactFirstName, ContactLastName, "
      "Address1, Address2, City, State, PostalCode, Country, BillingAddress1, "
      "BillingAddress2, BillingCity, BillingState, BillingPostalCode, BillingCountry, Phone, "
      "PhoneExt, Fax, Email, InvoiceEmail, Website, IsActive, CompanyLogo, "
      "DateActiveChanged, DateChanged, DateCreated FROM Client ";
  // In the order of the keys, so that no sort reads every row at the start.
  ReplaceProcedure("Q5_ClientsLoad", "SELECT " + columns + "ORDER BY Client.pkClientID;");
  // An empty or null name becomes the pattern '%', which matches every row, alpha included. The
  // name "c" gives 'c%', which keeps Charlie, as LIKE ignores case here, and filters alpha out
  // before its abs() can fail.
  ReplaceProcedure("Q5_ClientsLoadByName", "SELECT " + columns +
                                               "WHERE Name LIKE coalesce(@Client, '') || '%' "
                                               "ORDER BY Client.pkClientID;");
  cClients list;
  Error load = Caught([&] { list.Load(); });
  EXPECT_EQ(load.number(), errors::kComponentFailure);
  EXPECT_EQ(load.source(), "Clients.Load");
  EXPECT_EQ(list.Count(), 0);
  ASSERT_EQ(Sink().entries().size(), 1u);
  EXPECT_NE(Sink().entries()[0].text.find("integer overflow"), std::string::npos);
  ASSERT_NE(list.recordset(), nullptr);
  EXPECT_EQ(list.recordset()->State(), ado::adStateClosed);

  // The empty name selects all rows, so this loader runs into the same failing row as Load did,
  // but raises the error unwrapped and unreported.
  Error raw = Caught([&] { list.LoadByName(""); });
  EXPECT_NE(raw.number(), errors::kComponentFailure);
  EXPECT_NE(raw.description().find("integer overflow"), std::string::npos) << raw.description();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(Sink().entries().size(), 1u);
  ASSERT_NE(list.recordset(), nullptr);
  EXPECT_EQ(list.recordset()->State(), ado::adStateClosed);

  // Rows before the failing one load as ever.
  list.LoadByName("c");
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(ClientAt(list, 1).Value("Name"), Variant("Charlie"));
}

TEST_F(ClientsTest, ReadRowsWithoutARecordsetEnds) {
  cClients list;
  list.Load();
  // The successful load has already released its recordset. ReadRows still empties the list first,
  // so the count goes from 3 to 0 instead of staying put.
  list.ReadRows();
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(ClientsTest, APageWalksTheCollectionWithForEach) {
  // From here the collection is created by its registered name and used only through late-bound
  // calls, as a page would, so names, argument passing and enumeration are tested along with the
  // class.
  ObjectPtr list = com::CreateObject("Ziveviza.cClients");
  com::CallMethod(*list, "Load");
  EXPECT_EQ(com::GetProperty(*list, "Count"), Variant(3));
  std::vector<Variant> names;
  com::ForEach(*list, [&](const Variant& item) {
    names.push_back(com::GetProperty(*com::ToObject(item), "Name"));
  });
  EXPECT_EQ(names, (std::vector<Variant>{"alpha", "Bravo", "Charlie"}));
  // Item is the default member.
  std::vector<Variant> args{Variant(3)};
  Variant third = com::InvokeDispid(*list, com::DISPID_VALUE, com::MemberKind::PropertyGet, args);
  EXPECT_EQ(com::GetProperty(*com::ToObject(third), "Name"), Variant("Charlie"));
  com::CallMethod(*list, "LoadByName", {Variant("al")});
  EXPECT_EQ(com::GetProperty(*list, "Count"), Variant(1));
}

TEST_F(ClientsTest, TheDispatchInterfaceListsTheMembersInTheClassOrder) {
  cClients list;
  std::vector<std::string> names;
  for (const com::Member& m : list.GetClassInfo().members()) {
    // A name can occur several times in a row, once for each member kind such as get and put, so
    // neighbouring repeats are folded into one. A repeat elsewhere in the table would still show
    // up and fail the comparison.
    if (names.empty() || names.back() != m.name) names.push_back(m.name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Item", "Remove", "Count", "Load", "LoadByName",
                                             "LoadBySearchCriteria", "NewEnum", "ReadRows",
                                             "ConnKey", "ConnString"}));
  const com::Member* newenum = list.GetClassInfo().Find("NewEnum", com::MemberKind::PropertyGet);
  ASSERT_NE(newenum, nullptr);
  // For Each in COM finds the enumerator by this reserved dispid and not by name, so changing it
  // would break enumeration for callers.
  EXPECT_EQ(newenum->dispid, com::DISPID_NEWENUM);
  EXPECT_TRUE(newenum->hidden);
}

// ---------------------------------------------------------------------------
// The client search

struct SqlCase {
  const char* client;
  // Passed as text. Only "" and "0" restrict the search to active clients; other values, such as
  // "0 " with its trailing space or "false", include inactive ones.
  const char* include_inactive;
  const char* where;  // between "FROM Client " and "ORDER BY"
};

TEST(ClientSearchSqlTest, JoinsThePiecesInOrder) {
  const std::string head =
      "SET NOCOUNT ON; SELECT DISTINCT top 1000 Client.pkClientID, Client.[Name] as Client, case "
      "when Client.IsActive = 1 then 'active' else 'inactive' end as Status FROM Client ";
  const std::string tail = "ORDER BY Client.[Name] ASC FOR XML AUTO; SET NOCOUNT OFF";
  // Each non-empty clause ends in a space because the tail follows directly. AND appears only when
  // both conditions apply, WHERE disappears when neither does, and a quote in the name is doubled.
  const SqlCase cases[] = {
      {"", "", "WHERE Client.IsActive = 1 "},
      {"", "0", "WHERE Client.IsActive = 1 "},
      {"", "1", ""},
      {"O'Brien", "", "WHERE Client.IsActive = 1 AND Client.Name like '%O''Brien%' "},
      {"Acme", "yes", "WHERE Client.Name like '%Acme%' "},
      {"Acme", "0 ", "WHERE Client.Name like '%Acme%' "},
      {"Acme", "false", "WHERE Client.Name like '%Acme%' "},
  };
  for (const SqlCase& c : cases) {
    EXPECT_EQ(ClientSearchSql(c.client, c.include_inactive), head + c.where + tail)
        << c.client << "|" << c.include_inactive;
  }
}

class ClientSearchTest : public ClientsTest {};

TEST_F(ClientSearchTest, AnswersXmlAndLeavesTheListEmpty) {
  cClients list;
  // Loaded first so that the zero count after the search shows the list being cleared, not merely
  // left unfilled.
  list.Load();
  Text xml = list.LoadBySearchCriteria();
  EXPECT_EQ(list.Count(), 0);
  // Searching backwards from position 0 can only match at the start, so this is a prefix test.
  EXPECT_EQ(xml.rfind("<xml><Client ", 0), 0u) << xml;
  EXPECT_EQ(xml.substr(xml.size() - 6), "</xml>");
  EXPECT_NE(xml.find("Client=\"alpha\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("Status=\"active\""), std::string::npos) << xml;
  EXPECT_EQ(xml.find("Bravo"), std::string::npos) << xml;
  EXPECT_LT(xml.find("alpha"), xml.find("Charlie"));
  EXPECT_EQ(list.command(), nullptr);
}

TEST_F(ClientSearchTest, FindsByNameWithInactiveWhenAsked) {
  cClients list;
  // The search matches anywhere in the name, whereas LoadByName matches only its beginning.
  Text xml = list.LoadBySearchCriteria("rav", "1");
  EXPECT_NE(xml.find("Client=\"Bravo\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("Status=\"inactive\""), std::string::npos) << xml;
  // Without the second argument the inactive Bravo is left out. No match still yields the root
  // element, not an empty string.
  EXPECT_EQ(list.LoadBySearchCriteria("rav"), "<xml></xml>");
  // A caller's wildcard keeps its meaning.
  Text all = list.LoadBySearchCriteria("%", "1");
  EXPECT_NE(all.find("alpha"), std::string::npos);
  EXPECT_NE(all.find("Bravo"), std::string::npos);
}

TEST_F(ClientSearchTest, ACallersQuoteIsDataNotSql) {
  // The quote is doubled because the name goes into an SQL literal; the stored name has a single
  // one.
  InsertClient("O''Brien");
  cClients list;
  Text xml = list.LoadBySearchCriteria("O'Brien");
  EXPECT_NE(xml.find("Brien"), std::string::npos) << xml;
  // Inactive clients are included here, so if the OR were run as a condition all rows would come
  // back. As plain data the text matches no name.
  EXPECT_EQ(list.LoadBySearchCriteria("x' OR 1=1 --", "1"), "<xml></xml>");
  EXPECT_EQ(db().QueryValue("SELECT count(*) FROM Client"), "4");
}

TEST_F(ClientSearchTest, ALongResultComesBackWhole) {
  // 999 rows stay just under the query's limit of 1000. Each name has 14 + 4 + 1 + 120 = 139
  // characters, the 120 coming from the hex form of 60 zero bytes, so the names alone make 138861
  // characters, above the 131072 checked below.
  db().Exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 999) "
      "INSERT INTO Client (Name, IsActive) SELECT 'Client number ' || printf('%04d', i) || "
      "' ' || replace(hex(zeroblob(60)), '0', 'x'), 1 FROM n");
  cClients list;
  Text xml = list.LoadBySearchCriteria("number", "");
  EXPECT_GT(xml.size(), 131072u);
  EXPECT_NE(xml.find("Client number 0999"), std::string::npos);
  EXPECT_EQ(xml.substr(xml.size() - 6), "</xml>");
  std::size_t count = 0;
  // Counting the opening tags shows that no row was lost in the middle, which the checks on the
  // last name and the closing tag would miss.
  for (std::size_t at = xml.find("<Client "); at != std::string::npos;
       at = xml.find("<Client ", at + 1)) {
    ++count;
  }
  EXPECT_EQ(count, 999u);
}

TEST_F(ClientSearchTest, LateBoundOmittedArgumentsCountAsEmpty) {
  ObjectPtr list = com::CreateObject("Ziveviza.cClients");
  // With both arguments omitted the search falls back to active clients of any name, so Charlie
  // must be in the answer.
  Variant xml = com::CallMethod(*list, "LoadBySearchCriteria");
  EXPECT_NE(automation::ToText(xml).find("Charlie"), std::string::npos);
}

}  // namespace
}  // namespace zv::core
