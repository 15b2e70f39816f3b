// Site-plan links: the record with its two deletes and the command it keeps,
// and the lists by plan, by parent plan and by site item.
#include "siteplans/site_plan_link.h"

#include <gtest/gtest.h>

#include "siteplans/tests/siteplans_testing.h"

namespace zv::siteplans {
namespace {

using core::testing::Caught;
using testing::SitePlanTest;

class SitePlanLinkTest : public SitePlanTest {};

// Save without an argument stores the link and then reads it back, so values set by the database
// arrive in the object. Save(False) skips the reading back, and the object differs from its row
// until it is loaded.
TEST_F(SitePlanLinkTest, ANewLinkSavesItsDefaultsAndReloads) {
  cSitePlanLink link;
  int key = link.Save();
  EXPECT_EQ(link.Key(), key);
  // In SQL a null operand makes the whole concatenation null. The expected "0|0||1" thus also
  // shows that both keys are stored as 0 and the coordinates as an empty string, none of them as
  // null.
  EXPECT_EQ(db().QueryValue("SELECT fkSitePlanID || '|' || fkSiteItemID || '|' || Coords || '|' "
                            "|| (DateCreated IS NOT NULL) FROM SitePlanLink"),
            "0|0||1");
  // The reload read the stored date.
  EXPECT_NE(link.Value("DateCreated"), Variant(automation::Date{0}));
  // Save(False) only stores the key.
  cSitePlanLink other;
  other.Put("Coords", Variant("1,2,3,4"));
  int second = com::CallMethod(other, "Save", {Variant(false)}).as<std::int32_t>();
  EXPECT_EQ(other.Key(), second);
  EXPECT_EQ(other.Value("DateCreated"), Variant(automation::Date{0}));
}

// A link keeps its last command after a successful operation, but not the recordset. This differs
// from the site plan record, which holds no command after a Load or Save that succeeded.
TEST_F(SitePlanLinkTest, OperationsKeepTheirCommandUntilTheNext) {
  int key = SaveLink(3, 4, "1,2,3,4");
  cSitePlanLink link;
  link.Load(key);
  ASSERT_NE(link.command(), nullptr);
  EXPECT_EQ(link.command()->CommandText(), "Q5_SitePlanLinkLoad");
  EXPECT_EQ(link.recordset(), nullptr);
  // The argument matters for the next check: a Save that reads the link back would leave the
  // load's command behind instead of the save's.
  link.Save(false);
  EXPECT_EQ(link.command()->CommandText(), "Q5_SitePlanLinkSave");
  EXPECT_EQ(link.command()->CommandTimeout(), 30);
  link.ObjectControl_Deactivate();
  EXPECT_EQ(link.command(), nullptr);
  cSitePlanLinks links;
  links.LoadByfkSitePlanID(3);
  ASSERT_NE(links.command(), nullptr);
  EXPECT_EQ(links.command()->CommandText(), "Q5_SitePlanLinksLoadByfkSitePlanID");
}

// Without an argument Delete takes the key of the loaded link, here a. A key that is passed wins
// over the loaded one, so the second call removes b although the object was loaded with a.
TEST_F(SitePlanLinkTest, DeleteWithoutAKeyDeletesTheLinkItself) {
  int a = SaveLink(3, 4, "1,1,1,1");
  int b = SaveLink(3, 5, "2,2,2,2");
  cSitePlanLink link;
  link.Load(a);
  com::CallMethod(link, "Delete");
  EXPECT_EQ(Count("SitePlanLink", "pkSitePlanLink = " + std::to_string(a)), "0");
  link.Delete(b);
  EXPECT_EQ(Count("SitePlanLink"), "0");
}

TEST_F(SitePlanLinkTest, DeleteBySitePlanIDWithoutAKeyDeletesTheLinksOfItsOwnPlan) {
  // Link keys and plan keys overlap: link 2 lies on plan 1, link 1 on plan 2.
  SaveLink(2, 0, "a");
  // The second insert, so it gets key 2 while it lies on plan 1. If the delete used the link's key
  // where the plan's key belongs, the link on plan 2 would go and those on plan 1 would stay.
  int on_one = SaveLink(1, 0, "b");
  SaveLink(1, 0, "c");
  SaveLink(9, 0, "d");
  cSitePlanLink link;
  link.Load(on_one);
  // The overlap of link keys and plan keys is what gives this test its meaning, so it stops here
  // if the database numbers the links differently.
  ASSERT_EQ(link.Key(), 2);
  com::CallMethod(link, "DeleteBySitePlanID");
  EXPECT_EQ(Count("SitePlanLink", "fkSitePlanID = 1"), "0");
  EXPECT_EQ(Count("SitePlanLink", "fkSitePlanID = 2"), "1");
  // An explicit key is the plan whose links go.
  link.DeleteBySitePlanID(9);
  EXPECT_EQ(Count("SitePlanLink"), "1");
}

TEST_F(SitePlanLinkTest, FailuresReportUnderTheirLabels) {
  ReplaceProcedure("Q5_SitePlanLinkDeleteBySitePlanID", "DELETE FROM NoSuchTable");
  // The procedure runs without an error but returns a text where Save expects the new key, so the
  // failure arises when the answer is converted. It is reported as DoSave, not Save.
  ReplaceProcedure("Q5_SitePlanLinkSave", "SELECT 'x'");
  cSitePlanLink link;
  EXPECT_EQ(Caught([&] { link.DeleteBySitePlanID(); }).source(),
            "SitePlanLink.DeleteBySitePlanID");
  EXPECT_EQ(Caught([&] { link.Save(); }).source(), "SitePlanLink.DoSave");
  // One log entry per failure, though the error also travels on to the caller.
  EXPECT_EQ(Sink().entries().size(), 2u);
}

// The links are spread so that the three filters give different answers. Plan 1 has the first and
// third link, its child plan 2 the second, and site item 10 the first and fourth, across two
// plans.
class SitePlanLinksTest : public SitePlanTest {
 protected:
  // Plan 1 with a child plan 2 (its large image); links on both and on plan 3.
  void SetUp() override {
    SitePlanTest::SetUp();
    InsertPlan("pkSitePlanID", "1");
    InsertPlan("pkSitePlanID, fkParentID", "2, 1");
    InsertPlan("pkSitePlanID", "3");
    SaveLink(1, 10, "1,1,1,1");
    SaveLink(2, 20, "2,2,2,2");
    SaveLink(1, 20, "3,3,3,3");
    SaveLink(3, 10, "4,4,4,4");
  }
  // Walks the list through its enumerator rather than by Count and Item, and reads the coordinates
  // by property name as a script would.
  static std::vector<std::string> CoordsOf(cSitePlanLinks& links) {
    std::vector<std::string> out;
    com::ForEach(links, [&](const Variant& item) {
      out.push_back(automation::ToText(com::GetProperty(*com::ToObject(item), "Coords")));
    });
    return out;
  }
};

TEST_F(SitePlanLinksTest, EachLoaderListsItsLinksInRowOrder) {
  struct Case {
    const char* loader;
    int key;
    std::vector<std::string> coords;
  };
  const Case cases[] = {
      {"LoadByfkSitePlanID", 1, {"1,1,1,1", "3,3,3,3"}},
      {"LoadByfkParentID", 1, {"2,2,2,2"}},
      {"LoadByfkSiteItemID", 10, {"1,1,1,1", "4,4,4,4"}},
      {"LoadByfkSitePlanID", 77, {}},
  };
  // One list object runs through the cases, so a load must replace what the load before it left.
  // The last case, a plan without links, has to leave the list empty.
  cSitePlanLinks links;
  links.ConnKey("default");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loader);
    Variant key(c.key);
    com::CallMethod(links, c.loader, {key});
    EXPECT_EQ(key, Variant(c.key));
    EXPECT_EQ(CoordsOf(links), c.coords);
    EXPECT_EQ(links.Count(), static_cast<int>(c.coords.size()));
  }
  com::CallMethod(links, "Load");
  EXPECT_EQ(links.Count(), 4);
  // The default member is Item.
  std::vector<Variant> index{Variant(1)};
  auto first = com::ToObject(
      com::InvokeDispid(links, com::DISPID_VALUE, com::MemberKind::PropertyGet, index));
  EXPECT_EQ(com::GetProperty(*first, "fkSiteItemID"), Variant(10));
  // The connection key set on the list above has been handed on to the links it created.
  EXPECT_EQ(com::GetProperty(*first, "ConnKey"), Variant("default"));
}

// A null column leaves the link with the value it has when new: 0 for the site item, "" for the
// coordinates and the zero date. The list doesn't skip such a row.
TEST_F(SitePlanLinksTest, NullColumnsGiveTheSetupValues) {
  ReplaceProcedure("Q5_SitePlanLinksLoad",
                   "SELECT 8 AS pkSitePlanLink, 5 AS fkSitePlanID, NULL AS fkSiteItemID, "
                   "NULL AS Coords, NULL AS DateCreated");
  cSitePlanLinks links;
  links.Load();
  ASSERT_EQ(links.Count(), 1);
  auto link = links.ItemObject(1);
  EXPECT_EQ(com::GetProperty(*link, "pkSitePlanLink"), Variant(8));
  EXPECT_EQ(com::GetProperty(*link, "Coords"), Variant(""));
  EXPECT_EQ(com::GetProperty(*link, "DateCreated"), Variant(automation::Date{0}));
  EXPECT_EQ(com::GetProperty(*link, "fkSiteItemID"), Variant(0));
}

TEST_F(SitePlanLinksTest, AFailedLoadLeavesTheListEmptyAndIsNotLogged) {
  ReplaceProcedure("Q5_SitePlanLinksLoadByfkParentID", "SELECT * FROM NoSuchTable");
  cSitePlanLinks links;
  // A good load comes first and leaves two links. The count of 0 after the failure therefore shows
  // that the old content was dropped before the new query failed.
  links.LoadByfkSitePlanID(1);
  EXPECT_EQ(links.Count(), 2);
  // The list lets the original error through instead of turning it into the component failure that
  // the records raise, and it writes no log entry. A caller can't recognise a failed list by that
  // number.
  EXPECT_NE(Caught([&] { links.LoadByfkParentID(1); }).number(),
            automation::errors::kComponentFailure);
  EXPECT_EQ(links.Count(), 0);
  EXPECT_TRUE(Sink().entries().empty());
  EXPECT_EQ(Caught([&] { links.Item(Variant(1)); }).number(),
            automation::errors::kSubscriptOutOfRange);
}

}  // namespace
}  // namespace zv::siteplans
