// The lists of this part, created by ProgID and called late-bound as a page
// calls them: every loader reaches its own procedure with its parameters and
// gives one entry per row in row order, of the class the list holds; the
// interfaces list their members in order; Load reports under its label.
#include <gtest/gtest.h>

#include <ostream>

#include "core/collection.h"
#include "platform/automation/conversions.h"
#include "siteplans/tests/items_testing.h"

namespace zv::siteplans {
namespace {

using automation::ObjectPtr;
using automation::Variant;
using core::testing::Caught;
using testing::SiteClassesTest;
namespace errors = automation::errors;

// Holds a table of list classes to one set of parameterized tests. Cases() builds one ListCase per
// class, the instantiation at the end hands each to ListsTest, and each test creates its list by
// class name and drives it by member name. The expected keys are rows of the seeded catalogue, so
// a change to the seed has to be matched here. The loaders of a case run in table order on one
// list object, so an entry left over from one loader would show up in the keys of the next.
struct LoaderCase {
  std::string loader;
  std::vector<Variant> args;
  std::string procedure;
  std::string parameters;          // as traced
  std::vector<std::int32_t> rows;  // the keys of the entries, in order
};

struct ListCase {
  std::string class_name;
  std::string entry_class;  // what the list holds
  std::string load_label;
  std::vector<LoaderCase> loaders;
  std::vector<std::string> members;
};

// Names the case by its class in test output, so test names stay the same from
// one run to the next.
void PrintTo(const ListCase& c, std::ostream* os) {
  *os << c.class_name;
}

// The expected dispatch order is Item, Remove, Count, the loaders, NewEnum, the row loops,
// ConnKey, ConnString. With loaders Load and LoadByfkSiteItemID and the default row loop that
// makes nine names. The comparison is exact, so the loaders must be passed in the order the class
// declares them, which may differ from the order in which its loader cases run.
std::vector<std::string> Members(std::vector<std::string> loaders,
                                 std::vector<std::string> row_loops = {"ReadRows"}) {
  std::vector<std::string> m = {"Item", "Remove", "Count"};
  m.insert(m.end(), loaders.begin(), loaders.end());
  m.push_back("NewEnum");
  m.insert(m.end(), row_loops.begin(), row_loops.end());
  m.push_back("ConnKey");
  m.push_back("ConnString");
  return m;
}

// Two classes share this shape and differ only in the procedure prefix; both hold cItem entries.
// LoadByItem sends plain SQL text, so its expected command has neither prefix nor parameters.
// LoadBySearchCriteria is listed as a member but has no loader case, because it answers with XML
// and leaves the list empty.
ListCase ItemsCase(const std::string& class_name, const std::string& prefix) {
  return {
      class_name,
      "cItem",
      "Items.Load",
      {{"Load", {}, prefix + "ItemsLoad", "", {5, 2, 1, 4, 3}},
       {"LoadChecked",
        {Variant("LGT")},
        prefix + "ItemsLoadChecked",
        "@SitePlanType",
        {5, 2, 1, 4}},
       {"LoadBySitePlanType",
        {Variant("LGT")},
        prefix + "ItemsLoadBySitePlanType",
        "@SitePlanType",
        {1, 4}},
       {"LoadByItem",
        {Variant("dumpster")},
        "SET NOCOUNT ON; SELECT * FROM Item WHERE Item = "
        "'dumpster' ;SET NOCOUNT OFF;",
        "",
        {2}}},
      Members({"Load", "LoadChecked", "LoadBySearchCriteria", "LoadByItem", "LoadBySitePlanType"},
              {"ReadRows", "ReadRowsChecked"})};
}

// The keys are expected in row order, not sorted: Load gives 500, 501, 503, 502.
// LoadBySitePlanIDDropDown appears among the members only and is not run as a loader.
ListCase SiteItemsCase(const std::string& class_name, const std::string& prefix) {
  return {
      class_name,
      "cSiteItem",
      "SiteItems.Load",
      {{"Load", {}, prefix + "SiteItemsLoad", "", {500, 501, 503, 502}},
       {"LoadByfkSitePlanID",
        {Variant(100)},
        prefix + "SiteItemsLoadByfkSitePlanID",
        "@pKey",
        {500, 501, 503}},
       {"LoadByfkItemID", {Variant(1)}, prefix + "SiteItemsLoadByfkItemID", "@pKey", {500, 502}}},
      Members({"Load", "LoadByfkSitePlanID", "LoadBySitePlanIDDropDown", "LoadByfkItemID"})};
}

// Several classes name a loader twice, the second time with a parent that has no rows. For cLogs,
// key 100 gives 800 and 801, and key 103 right after it must give an empty list, which also shows
// that the entries of the first call are gone.
const std::vector<ListCase>& Cases() {
  static const std::vector<ListCase> cases = {
      ItemsCase("cItems", "Q5_"),
      ItemsCase("cLogLinks", "Zv_"),
      SiteItemsCase("cSiteItems", "Q5_"),
      SiteItemsCase("cLogPages", "Zv_"),
      {"cItemAttributes",
       "cItemAttribute",
       "ItemAttributes.Load",
       {{"Load", {}, "Q5_ItemAttributesLoad", "", {701, 700, 702}},
        {"LoadByfkSiteItemID",
         {Variant(500)},
         "Q5_ItemAttributesLoadByfkSiteItemID",
         "@pKey",
         {701, 700}},
        {"LoadByfkSiteItemID", {Variant(501)}, "Q5_ItemAttributesLoadByfkSiteItemID", "@pKey", {}}},
       Members({"Load", "LoadByfkSiteItemID"})},
      {"cLogs",
       "cLog",
       "Logs.Load",
       {{"Load", {}, "Zv_LogsLoad", "", {800, 801, 802}},
        {"LoadByfkSitePlanID", {Variant(100)}, "Zv_LogsLoadByfkSitePlanID", "@pKey", {800, 801}},
        {"LoadByfkSitePlanID", {Variant(103)}, "Zv_LogsLoadByfkSitePlanID", "@pKey", {}},
        {"LoadByfkLogLinkID", {Variant(1)}, "Zv_LogsLoadByfkLogLinkID", "@pKey", {800, 802}}},
       Members({"Load", "LoadByfkSitePlanID", "LoadByfkLogLinkID"})},
      {"cSitePlanLogLinks",
       "cSitePlanLogLink",
       "SitePlanLogLinks.Load",
       {{"Load", {}, "Zv_SitePlanLogLinksLoad", "", {601, 600, 602}},
        {"LoadByfkSitePlanID",
         {Variant(100)},
         "Zv_SitePlanLogLinksLoadByfkSitePlanID",
         "@pKey",
         {601, 600}},
        {"LoadByfkSitePlanID",
         {Variant(103)},
         "Zv_SitePlanLogLinksLoadByfkSitePlanID",
         "@pKey",
         {}},
        {"LoadByfkLogLinkID",
         {Variant(1)},
         "Zv_SitePlanLogLinksLoadByfkLogLinkID",
         "@pKey",
         {600, 602}}},
       Members({"Load", "LoadByfkSitePlanID", "LoadByfkLogLinkID"})},
      {"cSitePlans",
       "cSitePlan",
       "SitePlans.Load",
       {{"Load", {}, "Q5_SitePlansLoad", "", {100, 101, 102, 103, 104, 105}},
        {"LoadByfkPropertyID",
         {Variant(10)},
         "Q5_SitePlansLoadByfkPropertyID",
         "@pKey",
         {100, 102}},
        {"LoadByfkPropertyID", {Variant(13)}, "Q5_SitePlansLoadByfkPropertyID", "@pKey", {}},
        {"LoadByfkClientID", {Variant(2)}, "Q5_SitePlansLoadByfkClientID", "@pKey", {104, 105}},
        {"LoadByImageName",
         {Variant(10), Variant("harbor2.gif")},
         "Q5_SitePlansLoadByImageName",
         "@PropertyID,@ImageName",
         {102}},
        {"LoadByImageNameandSitePlan",
         {Variant(100), Variant("harbor1_big.gif")},
         "Q5_SitePlansLoadByImageNameandSitePlan",
         "@SitePlan,@ImageName",
         {101}}},
       Members({"Load", "LoadByfkPropertyID", "LoadByfkClientID", "LoadByImageName",
                "LoadByImageNameandSitePlan", "LoadBySearchCriteria", "GetClientDropDown",
                "GetClientPropertyDropDown"},
               {"ReadRows", "ReadRowsProperty", "ReadRows2"})},
  };
  return cases;
}

class ListsTest : public SiteClassesTest, public ::testing::WithParamInterface<ListCase> {
 protected:
  // A skip raised in SetUp keeps the test body from running, so the cSitePlans cases are passed
  // over as a whole while the entry class they need is absent.
  void SetUp() override {
    SiteClassesTest::SetUp();
    if (GetParam().class_name == "cSitePlans") ZV_REQUIRE_CLASS("cSitePlan");
  }
  ObjectPtr New() { return Create(GetParam().class_name); }
  // Reads the list the way a page does, through Count and Item. Item counts from 1, hence the
  // inclusive upper bound. The cast is to a reference, so an entry that is no EntityObject throws
  // instead of giving a null pointer.
  static std::vector<std::int32_t> Keys(com::Object& list) {
    std::vector<std::int32_t> keys;
    std::int32_t count = com::GetProperty(list, "Count").as<std::int32_t>();
    for (std::int32_t i = 1; i <= count; ++i) {
      ObjectPtr entry = com::ToObject(com::GetProperty(list, "Item", {Variant(i)}));
      keys.push_back(dynamic_cast<core::EntityObject&>(*entry).Key());
    }
    return keys;
  }
};

TEST_P(ListsTest, EveryLoaderReachesItsProcedureAndGivesOneEntryPerRow) {
  ObjectPtr list = New();
  for (const LoaderCase& l : GetParam().loaders) {
    SCOPED_TRACE(l.loader);
    auto commands = Traced([&] { com::CallMethod(*list, l.loader, l.args); });
    // One load is one command. The fatal check also guards the indexing of commands[0] below.
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].text, l.procedure);
    EXPECT_EQ(commands[0].parameters, l.parameters);
    // Each loader replaces the entries of the one before.
    EXPECT_EQ(Keys(*list), l.rows);
    // For a loader that expects no rows this loop does not run, and the key comparison above is
    // the whole check.
    for (std::int32_t i = 1; i <= static_cast<std::int32_t>(l.rows.size()); ++i) {
      ObjectPtr entry = com::ToObject(com::GetProperty(*list, "Item", {Variant(i)}));
      EXPECT_EQ(entry->GetClassInfo().name(), GetParam().entry_class);
      EXPECT_EQ(com::GetProperty(*entry, "ConnKey"), Variant("default"));
    }
    auto& collection = dynamic_cast<core::EntityCollection&>(*list);
    // Once a loader has returned, the list holds neither its command nor its recordset.
    EXPECT_EQ(collection.command(), nullptr);
    EXPECT_EQ(collection.recordset(), nullptr);
  }
}

TEST_P(ListsTest, TheInterfaceListsTheMembersInTheClassOrder) {
  EXPECT_EQ(MemberNames(*New()), GetParam().members);
  // The first member, Item, must also be the default one: DISPID_VALUE is what lets a page write
  // list(1) without naming the member.
  EXPECT_EQ(New()->GetClassInfo().members()[0].dispid, com::DISPID_VALUE);
}

TEST_P(ListsTest, LoadReportsUnderItsLabelAndTheOtherLoadersRaiseUnlogged) {
  ObjectPtr list = New();
  // The list is filled over the working connection first. Without that, the count of 0 after the
  // failed Load would prove nothing.
  com::CallMethod(*list, "Load");
  ASSERT_GT(com::GetProperty(*list, "Count").as<std::int32_t>(), 0);
  com::PutProperty(*list, "ConnString", Variant(BrokenConnection()));
  automation::Error e = Caught([&] { com::CallMethod(*list, "Load"); });
  EXPECT_EQ(e.number(), errors::kComponentFailure);
  EXPECT_EQ(e.source(), GetParam().load_label);
  EXPECT_EQ(com::GetProperty(*list, "Count"), Variant(0));
  ASSERT_EQ(Sink().entries().size(), 1u);
  for (const LoaderCase& l : GetParam().loaders) {
    // Load was tried above, and a second failure of it would add a log entry and upset the final
    // count. LoadChecked is not held to the unlogged rule here.
    if (l.loader == "Load" || l.loader == "LoadChecked") continue;
    SCOPED_TRACE(l.loader);
    automation::Error raw = Caught([&] { com::CallMethod(*list, l.loader, l.args); });
    // The error has to pass through as it was raised, not turned into the component failure that
    // Load reports.
    EXPECT_NE(raw.number(), errors::kComponentFailure);
  }
  // Still the single entry from Load, so none of the loaders in the loop wrote to the log.
  EXPECT_EQ(Sink().entries().size(), 1u);
}

TEST_P(ListsTest, ARowLoopWithoutARecordsetEndsWithAnEmptyList) {
  ObjectPtr list = New();
  for (const std::string& member : GetParam().members) {
    // rfind with position 0 is a prefix test, so it picks ReadRows as well as ReadRowsChecked,
    // ReadRowsProperty and ReadRows2.
    if (member.rfind("ReadRows", 0) != 0) continue;
    SCOPED_TRACE(member);
    // Loads again before each row loop, so that the loop under test is the one that empties the
    // list. The load has already let go of its recordset, which leaves the row loop with none to
    // read.
    com::CallMethod(*list, "Load");
    ASSERT_GT(com::GetProperty(*list, "Count").as<std::int32_t>(), 0);
    com::CallMethod(*list, member);
    EXPECT_EQ(com::GetProperty(*list, "Count"), Variant(0));
  }
}

// The class name becomes part of the test name, so it must be unique in the table and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(SiteClasses, ListsTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.class_name; });

}  // namespace
}  // namespace zv::siteplans
