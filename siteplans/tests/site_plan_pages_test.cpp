// The site plan's narrow operations: the saves from the page's texts with
// their long timeout, the highlight load and delete, the steps between the
// pages of a plan of several pages, and the link drop-downs as XML.
#include <gtest/gtest.h>

#include "platform/complus/context.h"
#include "siteplans/site_plan.h"
#include "siteplans/tests/siteplans_testing.h"

namespace zv::siteplans {
namespace {

using core::testing::Caught;
using testing::SitePlanTest;
namespace errors = automation::errors;

class SitePlanPagesTest : public SitePlanTest {
 protected:
  // Property 3 belongs to client 7. SaveImage is given the property alone, and the client found in
  // the saved row comes from here.
  void SetUp() override {
    SitePlanTest::SetUp();
    db().Exec("INSERT INTO Property (pkPropertyID, fkClientID, Property) VALUES (3, 7, 'Dock')");
  }
  // Reads the row itself, past the plan object, so a test can tell what was stored from what the
  // object shows. The column text goes into the query as it stands and may be an SQL expression.
  std::string Stored(int key, const std::string& columns) {
    return db().QueryValue("SELECT " + columns +
                           " FROM SitePlan WHERE pkSitePlanID = " + std::to_string(key));
  }
};

TEST_F(SitePlanPagesTest, SaveImageStoresANewPageOfTheProperty) {
  cSitePlan p;
  p.Put("ImageName", Variant("kept.png"));
  // The arguments are the property, the parent plan, the image name, the type, the image size and
  // the client's site number. An empty parent means a page of its own, stored with a null parent
  // key.
  int first = com::CallMethod(p, "SaveImage",
                              {Variant("3"), Variant(""), Variant("a.png"), Variant("T"),
                               Variant("800x600"), Variant("C-1")})
                  .as<std::int32_t>();
  EXPECT_EQ(p.Key(), first);
  // Nothing else of the plan changed, and it was not reloaded.
  EXPECT_EQ(p.Value("ImageName"), Variant("kept.png"));
  // The row has client 7 while the object still says 0. After such a save just the key can be
  // relied on until the plan is loaded.
  EXPECT_EQ(p.Value("fkClientID"), Variant(0));
  EXPECT_EQ(Stored(first,
                   "fkClientID || '|' || ImageName || '|' || crType || '|' || ImageSize "
                   "|| '|' || ClientSiteNumber || '|' || PageNumber || '|' || "
                   "coalesce(fkParentID, 'none')"),
            "7|a.png|T|800x600|C-1|1|none");
  // The same property and type without a parent make this the next page, so it gets page number 2.
  int second = p.SaveImage("3", "", "b.png", "T", "", "");
  EXPECT_EQ(Stored(second, "PageNumber"), "2");
  // With a parent it is the parent's large image.
  int big = p.SaveImage("3", std::to_string(first), "a-big.png", "T", "", "");
  EXPECT_EQ(Stored(big, "fkParentID"), std::to_string(first));
  cSitePlan parent;
  parent.Load(first);
  EXPECT_EQ(parent.Value("fkChildID"), Variant(big));
  EXPECT_EQ(parent.Value("ImageNameBig"), Variant("a-big.png"));
  // The property now has three rows, but the count is 2: the large image hangs on its parent and
  // is not a page.
  EXPECT_EQ(parent.Value("PageCount"), Variant(2));
}

TEST_F(SitePlanPagesTest, TheOtherSavesAnswerTheKeyAndChangeNothingElse) {
  cSitePlan p;
  int key = p.SaveSitePlanWithoutImage("3", "7", "T", "C-9");
  EXPECT_EQ(p.Key(), key);
  EXPECT_EQ(Stored(key, "fkPropertyID || '|' || fkClientID || '|' || ClientSiteNumber"), "3|7|C-9");
  cSitePlan q;
  // This object was never loaded. The key in the argument picks the row, and the object then takes
  // over that key and nothing else.
  EXPECT_EQ(q.SaveEditImage(std::to_string(key), "new.png", "10x10"), key);
  EXPECT_EQ(q.Key(), key);
  EXPECT_EQ(q.Value("ImageName"), Variant(""));
  EXPECT_EQ(Stored(key, "ImageName || '|' || ImageSize"), "new.png|10x10");
  // A key given as a fraction is rounded to the nearest whole number.
  EXPECT_EQ(q.SaveHighlight(std::to_string(key) + ".4", "LEFT: 1px; TOP: 2px", "p", "e"), key);
  EXPECT_EQ(q.Highlight(), "");
  EXPECT_EQ(Stored(key, "Highlight || '|' || HighlightPrint || '|' || HighlightEmail"),
            "LEFT: 1px; TOP: 2px|p|e");
}

// A save that must fail, paired with the source its error has to carry.
struct FailingSave {
  const char* label;
  std::function<void(cSitePlan&)> call;
};

// The texts are converted to 32-bit keys inside the saves' error handling, so a bad text ends as a
// reported component failure and not as a bare conversion error. An empty text fails like a word
// does, and 99999999999 fails because it exceeds 2147483647. SaveImage and SaveEditImage report
// under one shared label.
TEST_F(SitePlanPagesTest, ASaveWithAKeyThatIsNoNumberFailsThroughItsHandler) {
  const FailingSave cases[] = {
      {"SitePlan.DoSaveImage", [](cSitePlan& p) { p.SaveImage("", "", "a", "T", "", ""); }},
      {"SitePlan.DoSaveImage", [](cSitePlan& p) { p.SaveImage("3", "five", "a", "T", "", ""); }},
      {"SitePlan.DoSaveImage", [](cSitePlan& p) { p.SaveEditImage("x", "a", ""); }},
      {"SitePlan.SaveSitePlanWithoutImage",
       [](cSitePlan& p) { p.SaveSitePlanWithoutImage("3", "99999999999", "T", ""); }},
      {"SitePlan.DoSaveHighlight", [](cSitePlan& p) { p.SaveHighlight("", "", "", ""); }},
  };
  for (const FailingSave& c : cases) {
    SCOPED_TRACE(c.label);
    cSitePlan p;
    // Gives the plan key 44 without touching the database, so the check below can see that a
    // failed save leaves the key as it was.
    p.ReadRowPage(Rows("SELECT 44 AS pkSitePlanID"));
    auto e = Caught([&] { c.call(p); });
    EXPECT_EQ(e.number(), errors::kComponentFailure);
    EXPECT_EQ(e.source(), c.label);
    EXPECT_EQ(p.Key(), 44);
    // The failed command stays referenced, with the save's timeout.
    ASSERT_NE(p.command(), nullptr);
    EXPECT_EQ(p.command()->CommandTimeout(), 240);
  }
  // The conversion failed before a row was written, and each case left one log entry.
  EXPECT_EQ(Count("SitePlan"), "0");
  EXPECT_EQ(Sink().entries().size(), std::size(cases));
}

// Here the key is a proper number but no plan has it. The save fails instead of adding a row or
// passing silently, and the object doesn't take over the key 77.
TEST_F(SitePlanPagesTest, ASaveOfAPlanThatDoesNotExistFails) {
  cSitePlan p;
  auto e = Caught([&] { p.SaveEditImage("77", "a.png", ""); });
  EXPECT_EQ(e.source(), "SitePlan.DoSaveImage");
  EXPECT_EQ(Caught([&] { p.SaveHighlight("77", "", "", ""); }).source(),
            "SitePlan.DoSaveHighlight");
  EXPECT_EQ(p.Key(), 0);
}

TEST_F(SitePlanPagesTest, DeleteHighlightPassesItsKeyUnchanged) {
  cSitePlan p;
  int key = p.SaveSitePlanWithoutImage("3", "7", "T", "");
  p.SaveHighlight(std::to_string(key), "h", "p", "e");
  // The object holds the plan's key at this point. Passing 0 must not fall back to it, unlike a
  // link's Delete, which uses its own key when the argument is left out.
  p.DeleteHighlight(0);
  EXPECT_EQ(Stored(key, "Highlight"), "h");
  p.DeleteHighlight(key);
  EXPECT_EQ(Stored(key, "coalesce(Highlight, 'NULL')"), "NULL");
  // Deleting the highlight sets columns to null; the plan's row remains.
  EXPECT_EQ(Count("SitePlan"), "1");
}

// Pages belong together by property and type. The three images of type T become pages 1 to 3, and
// the plan of type U starts a sequence of its own.
class PagingTest : public SitePlanPagesTest {
 protected:
  // Three pages of one property's plan of type T, and one plan of another type.
  void SetUp() override {
    SitePlanPagesTest::SetUp();
    cSitePlan p;
    for (const char* image : {"p1.png", "p2.png", "p3.png"}) {
      pages_.push_back(p.SaveImage("3", "", image, "T", "", ""));
    }
    other_ = p.SaveImage("3", "", "other.png", "U", "", "");
  }
  std::vector<int> pages_;
  int other_ = 0;
};

// A page step looks up the neighbour of the key it is given and changes the object's key alone. To
// show the page, a caller has to load the plan under the new key. At either end the key doesn't
// move, so a caller notices the end by comparing keys.
TEST_F(PagingTest, NextAndPreviousWalkThePagesInOrder) {
  cSitePlan p;
  p.Load(pages_[0]);
  EXPECT_EQ(p.Value("PageCount"), Variant(3));
  p.LoadNextPage(p.Key());
  EXPECT_EQ(p.Key(), pages_[1]);
  com::CallMethod(p, "LoadNextPage", {Variant(p.Key())});
  EXPECT_EQ(p.Key(), pages_[2]);
  // Past the last page nothing is read: the key stays.
  p.LoadNextPage(p.Key());
  EXPECT_EQ(p.Key(), pages_[2]);
  p.LoadPrevPage(p.Key());
  // Two steps back from page three lead over page two to page one.
  p.LoadPrevPage(p.Key());
  EXPECT_EQ(p.Key(), pages_[0]);
  p.LoadPrevPage(p.Key());
  EXPECT_EQ(p.Key(), pages_[0]);
  // Only the key changes: the rest is still page one's.
  EXPECT_EQ(p.Value("ImageName"), Variant("p1.png"));
  // The argument decides where the step starts, not the object's key. The other plan is the single
  // page of its type, so nothing is found and the object stays on page one.
  p.LoadNextPage(other_);
  EXPECT_EQ(p.Key(), pages_[0]);
}

// The same step past the last page has two outcomes. Normally the key stays; as the first read
// after an activation it runs Setup before it finds that there is no row, and the plan is back to
// its starting values.
TEST_F(PagingTest, AfterActivationAPageStepWithoutARowResetsThePlan) {
  complus::Activity activity;
  auto obj = com::CreateObject("Ziveviza.cSitePlan");
  auto& p = dynamic_cast<cSitePlan&>(*obj);
  p.Load(pages_[2]);
  p.LoadNextPage(pages_[2]);
  EXPECT_EQ(p.Key(), pages_[2]);  // Load already ran Setup since the activation
  // Activation makes the next read run Setup again. In the step above, the earlier Load had
  // already used that up.
  p.ObjectControl_Activate();
  p.LoadNextPage(pages_[2]);
  EXPECT_EQ(p.Key(), 0);
  EXPECT_EQ(p.Value("ImageName"), Variant(""));
}

TEST_F(PagingTest, AFailingPageStepReportsItsOwnLabel) {
  ReplaceProcedure("Q5_SitePlanLoadNextPage", "SELECT * FROM NoSuchTable");
  ReplaceProcedure("Q5_SitePlanLoadPrevPage", "SELECT * FROM NoSuchTable");
  cSitePlan p;
  EXPECT_EQ(Caught([&] { p.LoadNextPage(1); }).source(), "SitePlan.LoadNextPage");
  EXPECT_EQ(Caught([&] { p.LoadPrevPage(1); }).source(), "SitePlan.LoadPrevPage");
  // No save sets a timeout on a load.
  EXPECT_EQ(p.command()->CommandTimeout(), 30);
}

TEST_F(PagingTest, TheDropDownsListThePlansLinksAsXml) {
  db().Exec("INSERT INTO Item (pkItemID, Item) VALUES (1, 'Light pole')");
  // The description in the list is found through the site item: link to item 42, item 42 to Item
  // 1, and from there "Light pole".
  db().Exec("INSERT INTO SiteItem (pkSiteItemID, fkSitePlanID, fkItemID) VALUES (42, 0, 1)");
  SaveLink(pages_[0], 42, "1,2,3,4");
  // This plan is the large image of page one. Its link must appear in the big list alone, and page
  // one's own link in the other list alone.
  int big = cSitePlan().SaveImage("3", std::to_string(pages_[0]), "big.png", "T", "", "");
  SaveLink(big, 0, "5,6,7,8");
  cSitePlan p;
  const std::string xml = p.GetSitePlanLinkDropDown(std::to_string(pages_[0]));
  // A match at position 0 means that the text starts with this; the first link follows the root
  // element directly.
  EXPECT_EQ(xml.rfind("<xml><SitePlanLink ", 0), 0u) << xml;
  EXPECT_NE(xml.find("fkSiteItemID=\"42\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("Item=\"Light pole\""), std::string::npos) << xml;
  EXPECT_EQ(xml.substr(xml.size() - 6), "</xml>");
  const std::string big_xml =
      com::CallMethod(p, "GetSitePlanBigLinkDropDown", {Variant(std::to_string(pages_[0]))})
          .as<std::string>();
  EXPECT_NE(big_xml.find("Coords=\"5,6,7,8\""), std::string::npos) << big_xml;
  EXPECT_EQ(big_xml.find("1,2,3,4"), std::string::npos);
  // A text that names no plan lists nothing; it is never read as SQL.
  EXPECT_EQ(p.GetSitePlanLinkDropDown(""), "<xml></xml>");
  // Spliced into a query, this text would make the condition true for each row and list the links
  // of other plans. As a plain value it matches no plan, and the answer is an empty root element.
  EXPECT_EQ(p.GetSitePlanLinkDropDown("1' OR '1'='1"), "<xml></xml>");
  EXPECT_EQ(p.command(), nullptr);
}

}  // namespace
}  // namespace zv::siteplans
