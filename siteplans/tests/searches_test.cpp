// The searches and drop-down lists of the site plans and items, as corpora:
// each case is the criteria, the exact command text they make, and the keys
// the answer lists when that text runs against the seeded catalogue. Bad keys
// fail before anything is sent; the lists are empty after every search.
#include <gtest/gtest.h>

#include <set>

#include "core/collection.h"
#include "siteplans/item.h"
#include "siteplans/site_plans.h"
#include "siteplans/tests/items_testing.h"

namespace zv::siteplans {
namespace {

using automation::ObjectPtr;
using automation::Variant;
using core::testing::Caught;
using testing::SiteClassesTest;
namespace errors = automation::errors;

// The values of one attribute in the elements of an XML answer.
std::set<int> KeysIn(const std::string& xml, const std::string& attribute) {
  // The marker starts with a blank and ends with the equals sign and quote, so a longer attribute
  // name that merely ends the same way does not match. For pkItemID="4" the text after the marker
  // begins with 4 and a quote, and stoi stops at the quote. The result is a set, so the order and
  // repetition of elements do not count.
  std::set<int> keys;
  const std::string marker = " " + attribute + "=\"";
  for (std::size_t at = xml.find(marker); at != std::string::npos; at = xml.find(marker, at + 1)) {
    keys.insert(std::stoi(xml.substr(at + marker.size())));
  }
  return keys;
}

// Ends with a blank, so conditions are appended directly, each starting with AND. The image size
// test is part of the fixed text: plan 101, which a plain Load lists, turns up in none of the
// expected answers. Selecting into a temporary table first leaves FOR XML AUTO a single table to
// work on, so client and property come out as attributes of one flat SitePlan element.
const std::string kSitePlanHead =
    "SET NOCOUNT ON; SELECT DISTINCT top 1000 SitePlan.pkSitePlanID, SitePlan.ImageName, case "
    "when SitePlan.IsActive = 1 then 'active' else 'inactive' end as Status, Client.[Name] as "
    "Client, Property.Property  INTO #SitePlan FROM SitePlan INNER JOIN Property ON "
    "SitePlan.fkPropertyID = Property.pkPropertyID INNER JOIN Client ON Property.fkClientID = "
    "Client.pkClientID WHERE (SitePlan.ImageSize = 'small' or SitePlan.ImageSize = 'blank') ";
// The leading semicolon ends the SELECT INTO that the head began. The alias in the second SELECT
// gives the XML elements their name.
const std::string kSitePlanTail =
    "; SELECT * FROM #SitePlan as SitePlan FOR XML AUTO; SET NOCOUNT OFF";

// One search: the criteria, the conditions they add, and the plans found. The keys are compared as
// a set, so the order of the answer is left open.
struct SitePlanCase {
  SitePlanCriteria criteria;
  std::string conditions;  // between the fixed head and tail
  std::set<int> found;
};

// The text is fixed to the character. Quotes are doubled, so elm's becomes elm''s. The client key
// is written as a number, so 0001 becomes 1, and the lowest 32-bit value is still accepted.
// Criteria are joined in a fixed order: active flag, image name, client key, client, property,
// site number. The case without field names fills the criteria in their declared order, where the
// second value, 1, includes inactive plans and so drops the IsActive condition.
const std::vector<SitePlanCase>& SitePlanCases() {
  static const std::vector<SitePlanCase> cases = {
      {{}, "AND SitePlan.IsActive = 1 ", {100, 102, 104}},
      {{.IncludeInactive = "0"}, "AND SitePlan.IsActive = 1 ", {100, 102, 104}},
      {{.IncludeInactive = "1"}, "", {100, 102, 103, 104}},
      // A blank is a criterion too: any text but "" and "0" finds inactive plans.
      {{.IncludeInactive = " "}, "", {100, 102, 103, 104}},
      {{.ImageName = "elm's"},
       "AND SitePlan.IsActive = 1 AND SitePlan.ImageName like '%elm''s%' ",
       {104}},
      {{.ClientID = "2"}, "AND SitePlan.IsActive = 1 AND SitePlan.fkClientID = 2 ", {104}},
      {{.IncludeInactive = "yes", .ClientID = "0001"},
       "AND SitePlan.fkClientID = 1 ",
       {100, 102, 103}},
      {{.ClientID = "-2147483648"},
       "AND SitePlan.IsActive = 1 AND SitePlan.fkClientID = -2147483648 ",
       {}},
      {{.Client = "o'brien"},
       "AND SitePlan.IsActive = 1 AND Client.[Name] like '%o''brien%' ",
       {104}},
      {{.Property = "Harbor"},
       "AND SitePlan.IsActive = 1 AND Property.Property like '%Harbor%' ",
       {100, 102}},
      // The caller's wildcards keep their meaning.
      {{.ClientSiteNumber = "S_1"},
       "AND SitePlan.IsActive = 1 AND SitePlan.ClientSiteNumber like '%S_1%' ",
       {100}},
      {{.ClientSiteNumber = "50%"},
       "AND SitePlan.IsActive = 1 AND SitePlan.ClientSiteNumber like '%50%%' ",
       {104}},
      {{"harbor", "1", "1", "Acme", "Mall", "S-"},
       "AND SitePlan.ImageName like '%harbor%' AND SitePlan.fkClientID = 1 AND Client.[Name] like "
       "'%Acme%' AND Property.Property like '%Mall%' AND SitePlan.ClientSiteNumber like '%S-%' ",
       {100}},
      {{.ImageName = "nothing"},
       "AND SitePlan.IsActive = 1 AND SitePlan.ImageName like '%nothing%' ",
       {}},
  };
  return cases;
}

class SitePlanSearchTest : public SiteClassesTest {};

TEST_F(SitePlanSearchTest, TheSitePlanSearchWritesEachCriterionAndFindsItsPlans) {
  ZV_REQUIRE_CLASS("cSitePlan");
  ObjectPtr plans = Create("cSitePlans");
  for (const SitePlanCase& c : SitePlanCases()) {
    const SitePlanCriteria& k = c.criteria;
    SCOPED_TRACE(c.conditions);
    const std::string sql = kSitePlanHead + c.conditions + kSitePlanTail;
    // The text builder is checked by itself, and further down the same text is expected from the
    // late-bound call, so a failure shows which of the two went wrong.
    EXPECT_EQ(SitePlanSearchSql(k), sql);
    // Fills the list before each search, so that the count of 0 at the end of the round comes from
    // the search.
    com::CallMethod(*plans, "Load");
    Variant xml;
    auto commands = Traced([&] {
      // The arguments go by position, in the same order as the fields of SitePlanCriteria.
      xml = com::CallMethod(*plans, "LoadBySearchCriteria",
                            {Variant(k.ImageName), Variant(k.IncludeInactive), Variant(k.ClientID),
                             Variant(k.Client), Variant(k.Property), Variant(k.ClientSiteNumber)});
    });
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].text, sql);
    const std::string text = xml.as<Text>();
    ASSERT_EQ(text.rfind("<xml>", 0), 0u);
    ASSERT_EQ(text.substr(text.size() - 6), "</xml>");
    EXPECT_EQ(KeysIn(text, "pkSitePlanID"), c.found);
    // A search without matches must answer with the bare wrapper element, not with empty text.
    if (c.found.empty()) {
      EXPECT_EQ(text, "<xml></xml>");
    }
    EXPECT_EQ(com::GetProperty(*plans, "Count"), Variant(0));
  }
}

TEST_F(SitePlanSearchTest, ASitePlanAnswersWithItsStatusClientAndProperty) {
  ZV_REQUIRE_CLASS("cSitePlan");
  cSitePlans plans;
  // Plan 103 is inactive, so it is in the answer only because inactive plans are asked for.
  std::string xml = plans.LoadBySearchCriteria({.IncludeInactive = "1", .ClientID = "1"});
  EXPECT_NE(xml.find("<SitePlan pkSitePlanID=\"103\" ImageName=\"north.gif\" Status=\"inactive\" "
                     "Client=\"Acme Holdings\" Property=\"North Plaza\"/>"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find("pkSitePlanID=\"100\" ImageName=\"harbor1.gif\" Status=\"active\""),
            std::string::npos)
      << xml;
}

TEST_F(SitePlanSearchTest, AClientIdThatIsNoWholeNumberFailsBeforeAnythingIsSent) {
  cSitePlans plans;
  // Only an optional sign and digits within 32 bits pass. 2147483648 is one above the largest
  // value and -2147483649 one below the smallest. Blanks on either side, fractions, hexadecimal
  // and exponent forms are refused as well.
  for (const char* bad :
       {"abc", "1.5", "1 2", " 7", "7 ", "2147483648", "-2147483649", "0x10", "+-3", "1e3"}) {
    SCOPED_TRACE(bad);
    auto commands = Traced([&] {
      EXPECT_EQ(Caught([&] { plans.LoadBySearchCriteria({.ClientID = bad}); }).number(),
                errors::kTypeMismatch);
    });
    // An empty trace shows that the key is checked before a command goes out, and the null
    // command() below that none is left on the list.
    EXPECT_TRUE(commands.empty());
  }
  EXPECT_EQ(plans.command(), nullptr);
  EXPECT_TRUE(Sink().entries().empty());
}

// Every search starts by emptying the list, so one that refuses its criteria
// leaves no entries of an earlier load behind.
TEST_F(SitePlanSearchTest, EverySearchEmptiesTheListFirstEvenWhenItRefusesItsCriteria) {
  // The error decides the path: 0 expects the search to pass, any other value is the number it
  // must raise. The list must be empty either way.
  struct Case {
    const char* what;
    SitePlanCriteria criteria;
    std::int32_t error;  // 0 for none
  };
  const Case cases[] = {
      {"a client key that is no number", {.ClientID = "abc"}, errors::kTypeMismatch},
      {"a client key beyond 32 bits", {.ClientID = "2147483648"}, errors::kTypeMismatch},
      {"a search that finds plans", {.IncludeInactive = "1"}, 0},
      {"a search that finds none", {.ImageName = "nothing"}, 0},
  };
  cSitePlans plans;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All cases share one list object, so it is loaded anew each round; otherwise the second case
    // would start from a list that is already empty.
    plans.Load();
    ASSERT_GT(plans.Count(), 0);
    if (c.error == 0) {
      EXPECT_NO_THROW(plans.LoadBySearchCriteria(c.criteria));
    } else {
      EXPECT_EQ(Caught([&] { plans.LoadBySearchCriteria(c.criteria); }).number(), c.error);
    }
    EXPECT_EQ(plans.Count(), 0);
  }
  // Late-bound, as a page calls it.
  plans.Load();
  ASSERT_GT(plans.Count(), 0);
  // Only the first three arguments are given; the others may be left out. The client key begins
  // with a digit but is not a whole number to its end, so it is refused with a type mismatch like
  // the other bad keys.
  EXPECT_EQ(Caught([&] {
              com::CallMethod(plans, "LoadBySearchCriteria",
                              {Variant(""), Variant(""), Variant("1 OR 1=1")});
            }).number(),
            errors::kTypeMismatch);
  EXPECT_EQ(com::GetProperty(plans, "Count"), Variant(0));
  EXPECT_TRUE(Sink().entries().empty());
}

// Ends with a blank and has no WHERE of its own. The first condition brings WHERE and a second one
// AND, so without conditions the clause is missing altogether.
const std::string kItemHead =
    "SET NOCOUNT ON; SELECT DISTINCT pkItemID, Item, LinkWidth, LinkHeight, case when IsActive = "
    "1 then 'active' else 'inactive' end as Status FROM Item ";

struct ItemCase {
  std::string item;
  std::string include_inactive;
  std::string middle;  // between the head and " FOR XML AUTO; SET NOCOUNT OFF"
  std::set<int> found;
};

// Wildcards in the name stay active: "_" asks for a name with at least one character and finds all
// five items. A single blank is a criterion and not an empty field; it finds the active items with
// a blank in their name. As with the plans, any text but "" and "0" includes inactive items, so
// "all" works like "1".
const std::vector<ItemCase>& ItemCases() {
  static const std::vector<ItemCase> cases = {
      {"", "", "WHERE IsActive = 1 ", {1, 2, 4, 5}},
      {"", "0", "WHERE IsActive = 1 ", {1, 2, 4, 5}},
      {"", "1", "", {1, 2, 3, 4, 5}},
      {"o'neil", "0", "WHERE IsActive = 1 AND Item like '%o''neil%' ", {4}},
      {"Sign", "1", "WHERE Item like '%Sign%' ", {3}},
      {"Sign", "", "WHERE IsActive = 1 AND Item like '%Sign%' ", {}},
      {"100%", "", "WHERE IsActive = 1 AND Item like '%100%%' ", {5}},
      {"_", "all", "WHERE Item like '%_%' ", {1, 2, 3, 4, 5}},
      {" ", "", "WHERE IsActive = 1 AND Item like '% %' ", {1, 4, 5}},
  };
  return cases;
}

TEST_F(SitePlanSearchTest, TheItemSearchWritesEachCriterionAndFindsItsItems) {
  for (const char* list_class : {"cItems", "cLogLinks"}) {
    ObjectPtr items = Create(list_class);
    for (const ItemCase& c : ItemCases()) {
      // The brackets make empty and blank criteria visible in the trace.
      SCOPED_TRACE(std::string(list_class) + " [" + c.item + "] [" + c.include_inactive + "]");
      // The blank before FOR follows one that is already there, so the text holds two in a row.
      // The comparison is exact, so both must stay.
      const std::string sql = kItemHead + c.middle + " FOR XML AUTO; SET NOCOUNT OFF";
      EXPECT_EQ(ItemSearchSql(c.item, c.include_inactive), sql);
      com::CallMethod(*items, "Load");
      Variant xml;
      auto commands = Traced([&] {
        xml = com::CallMethod(*items, "LoadBySearchCriteria",
                              {Variant(c.item), Variant(c.include_inactive)});
      });
      ASSERT_EQ(commands.size(), 1u);
      EXPECT_EQ(commands[0].text, sql);
      EXPECT_EQ(KeysIn(xml.as<Text>(), "pkItemID"), c.found);
      if (c.found.empty()) {
        EXPECT_EQ(xml, Variant("<xml></xml>"));
      }
      EXPECT_EQ(com::GetProperty(*items, "Count"), Variant(0));
    }
  }
}

TEST_F(SitePlanSearchTest, AnItemAnswersAsAnElementNamedAfterTheTable) {
  cItems items;
  // The name is matched anywhere in the item, so Pole finds Light Pole.
  EXPECT_EQ(items.LoadBySearchCriteria("Pole"),
            "<xml><Item pkItemID=\"1\" Item=\"Light Pole\" LinkWidth=\"10\" LinkHeight=\"20\" "
            "Status=\"active\"/></xml>");
  // Without arguments the late-bound search keeps to active items.
  EXPECT_EQ(KeysIn(com::CallMethod(items, "LoadBySearchCriteria").as<Text>(), "pkItemID"),
            (std::set<int>{1, 2, 4, 5}));
}

TEST_F(SitePlanSearchTest, TheLookupByNameMatchesTheWholeNameOnly) {
  struct Case {
    std::string item;
    std::string sql;
    int count;
  };
  // Light finds nothing, though a search by part of the name would find Light Pole. An empty name
  // drops the WHERE clause and lists all five items, inactive ones included. Quotes inside a name
  // are doubled, so the last case stays one literal and is looked up as a name that no item has.
  const Case cases[] = {
      {"O'Neil Bench",
       "SET NOCOUNT ON; SELECT * FROM Item WHERE Item = 'O''Neil Bench' ;SET NOCOUNT OFF;", 1},
      {"", "SET NOCOUNT ON; SELECT * FROM Item ;SET NOCOUNT OFF;", 5},
      {"Light", "SET NOCOUNT ON; SELECT * FROM Item WHERE Item = 'Light' ;SET NOCOUNT OFF;", 0},
      {"x' OR '1'='1",
       "SET NOCOUNT ON; SELECT * FROM Item WHERE Item = 'x'' OR ''1''=''1' ;SET NOCOUNT OFF;", 0},
  };
  cItems items;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    EXPECT_EQ(ItemLookupSql(c.item), c.sql);
    // One list serves all cases, and each count stands for its own lookup only, because a load
    // replaces the entries before it: 1, then 5, then 0.
    auto commands = Traced([&] { items.LoadByItem(c.item); });
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].text, c.sql);
    EXPECT_EQ(items.Count(), c.count);
  }
  EXPECT_EQ(items.command(), nullptr);
}

TEST_F(SitePlanSearchTest, TheDropDownsListActiveClientsAndTheActivePropertiesOfOne) {
  cSitePlans plans;
  // The three calls run inside one trace, so their commands are collected in call order and can be
  // checked by index afterwards.
  auto commands = Traced([&] {
    EXPECT_EQ(plans.GetClientDropDown(),
              "<xml><Client pkClientID=\"1\" Name=\"Acme Holdings\"/>"
              "<Client pkClientID=\"2\" Name=\"O'Brien Realty\"/></xml>");
    EXPECT_EQ(plans.GetClientPropertyDropDown("1"),
              "<xml><Property pkPropertyID=\"10\" Property=\"Harbor Mall\"/>"
              "<Property pkPropertyID=\"11\" Property=\"North Plaza\"/></xml>");
    // A client without rows is no error: the answer is the empty wrapper element, and the command
    // is still sent, which makes it the third one counted below.
    EXPECT_EQ(plans.GetClientPropertyDropDown("99"), "<xml></xml>");
  });
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(commands[0].text, "Q5_SitePlans_GetClientDropDown");
  EXPECT_EQ(commands[1].text, "Q5_SitePlans_GetClientPropertyDropDown");
  EXPECT_EQ(commands[1].parameters, "@pkClientID");
}

TEST_F(SitePlanSearchTest, ADropDownEmptiesTheListAndABadClientKeyRaisesUnlogged) {
  ZV_REQUIRE_CLASS("cSitePlan");
  cSitePlans plans;
  plans.Load();
  ASSERT_GT(plans.Count(), 0);
  plans.GetClientDropDown();
  EXPECT_EQ(plans.Count(), 0);
  // Loaded again because the first drop-down emptied the list; the count after the bad key would
  // otherwise be 0 from the start.
  plans.Load();
  automation::Error e = Caught([&] { plans.GetClientPropertyDropDown("one"); });
  // The error of the bad key reaches the caller as raised, not as a component failure, and the
  // empty log below agrees with that. The list is emptied all the same.
  EXPECT_NE(e.number(), errors::kComponentFailure);
  EXPECT_EQ(plans.Count(), 0);
  EXPECT_TRUE(Sink().entries().empty());
}

}  // namespace
}  // namespace zv::siteplans
