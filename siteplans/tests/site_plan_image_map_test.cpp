// The HTML fragments of a site plan: the image maps built from the links that
// cSitePlanLinks loads from the database, and the highlight markers built from
// the stored highlight text.
#include <gtest/gtest.h>

#include "siteplans/site_plan.h"
#include "siteplans/tests/siteplans_testing.h"

namespace zv::siteplans {
namespace {

using testing::SitePlanTest;

// The tail of a built map that has links: one fixed area for the history, without a plan number,
// and then the closing MAP tag. A plan without links gets an empty string instead, so the tail
// never stands alone.
const char* const kHistory =
    "<AREA shape=RECT target=_blank coords=728,30,758,50 href=../Log/LogMaintHistory.asp></MAP>";

// The plan is loaded once, before a test stores its links. The maps still show those links,
// because reading a map property fetches them from the database at that moment.
class ImageMapTest : public SitePlanTest {
 protected:
  // Plan 12 of client 7, loaded as a page loads it.
  void SetUp() override {
    SitePlanTest::SetUp();
    // Client 7 and plan 12 are the numbers that come back in the expected addresses: ClientID=7
    // for an ordinary site item, SitePlanID=12 for site item 0.
    InsertPlan("pkSitePlanID, fkClientID, ImageName", "12, 7, 'plan.png'");
    plan_.Load(12);
  }
  cSitePlan plan_;
};

TEST_F(ImageMapTest, APlanWithoutLinksHasNoMaps) {
  EXPECT_EQ(plan_.ImageMapString(), "");
  EXPECT_EQ(plan_.ImageMapBigString(), "");
}

TEST_F(ImageMapTest, OneLinkLeadsToTheMaintenanceLogOfItsSiteItem) {
  SaveLink(12, 42, "10,20,110,60");
  EXPECT_EQ(plan_.ImageMapString(),
            std::string("<MAP name=ItemMap><AREA shape=RECT target=_blank coords=10,20,110,60 "
                        "href=../Log/LogMaint.asp?ClientID=7&SiteItemID=42>") +
                kHistory);
}

TEST_F(ImageMapTest, SiteItemZeroLeadsToThePlansHistory) {
  SaveLink(12, 0, "10,20,110,60");
  EXPECT_EQ(plan_.ImageMapString(),
            std::string("<MAP name=ItemMap><AREA shape=RECT target=_blank coords=10,20,110,60 "
                        "href=../Log/LogMaintHistory.asp?SitePlanID=12>") +
                kHistory);
}

// Between two areas the map writes " > " with a blank on both sides, while the last area closes
// with a bare ">". A search for a link's end therefore depends on its position in the list.
TEST_F(ImageMapTest, TwoLinksStandInTheOrderTheyWereStored) {
  SaveLink(12, 42, "10,20,110,60");
  SaveLink(12, 0, "200,40,260,90");
  EXPECT_EQ(plan_.ImageMapString(),
            std::string("<MAP name=ItemMap><AREA shape=RECT target=_blank coords=10,20,110,60 "
                        "href=../Log/LogMaint.asp?ClientID=7&SiteItemID=42 > <AREA shape=RECT "
                        "target=_blank coords=200,40,260,90 "
                        "href=../Log/LogMaintHistory.asp?SitePlanID=12>") +
                kHistory);
}

TEST_F(ImageMapTest, TheBigMapTakesTheLinksOfTheChildPlans) {
  // The child belongs to client 99, yet the address below says ClientID=7. The client comes from
  // the plan whose map is read, not from the child plan that holds the link.
  InsertPlan("pkSitePlanID, fkParentID, fkClientID", "30, 12, 99");
  SaveLink(30, 42, "10,20,110,60");
  SaveLink(12, 5, "1,1,2,2");  // the plan's own link is not on its large image
  EXPECT_EQ(plan_.ImageMapBigString(),
            std::string("<MAP name=ItemMapBig><AREA shape=RECT target=_blank coords=10,20,110,60 "
                        "href=../Log/LogMaint.asp?ClientID=7&SiteItemID=42>") +
                kHistory);
}

// Item numbers that merely end in 0 must keep their own log link. The character searched after
// each number rules out a match on a longer number: items 10 and 20 and the history area are
// followed by the separator's blank, and 100 is last, so ">" follows it.
TEST_F(ImageMapTest, OnlySiteItemZeroTurnsIntoTheHistory) {
  for (int item : {10, 20, 0, 100}) SaveLink(12, item, "1,2,3,4");
  const std::string map = plan_.ImageMapString();
  EXPECT_NE(map.find("SiteItemID=10 "), std::string::npos);
  EXPECT_NE(map.find("SiteItemID=20 "), std::string::npos);
  EXPECT_NE(map.find("SiteItemID=100>"), std::string::npos);
  EXPECT_NE(map.find("LogMaintHistory.asp?SitePlanID=12 "), std::string::npos);
}

TEST_F(ImageMapTest, StoredCoordinatesCannotBreakOutOfTheMarkup) {
  // The coords attribute is written without quotes, so a blank alone would end it and let onclick
  // start a new attribute. That is why the blank and the equals sign are escaped below along with
  // quotes, angle brackets and the ampersand.
  SaveLink(12, 42, "1,2,3,4 onclick=\"x()\"><script>&");
  const std::string map = plan_.ImageMapString();
  EXPECT_EQ(map.find("<script>"), std::string::npos);
  // The map's own markup contains no double quote, so one found here could come only from the
  // stored coordinates.
  EXPECT_EQ(map.find("\""), std::string::npos);
  EXPECT_NE(map.find("coords=1,2,3,4&#32;onclick&#61;&quot;x()&quot;&gt;&lt;script&gt;&amp; href="),
            std::string::npos);
}

// The words the markup is made of are data inside the coordinates.
TEST_F(ImageMapTest, CoordinateTextIsNeverTakenForMarkup) {
  SaveLink(12, 42, "ID");
  SaveLink(12, 43, "coords");
  // This text looks like the address of site item 0. It must stay coordinate text, with "=" and
  // "&" escaped, and must not turn the link of item 44 into a history link.
  SaveLink(12, 44, "LogMaint.asp?ClientID=7&SiteItemID=0");
  EXPECT_EQ(
      plan_.ImageMapString(),
      std::string("<MAP name=ItemMap><AREA shape=RECT target=_blank coords=ID "
                  "href=../Log/LogMaint.asp?ClientID=7&SiteItemID=42 > <AREA shape=RECT "
                  "target=_blank coords=coords href=../Log/LogMaint.asp?ClientID=7&SiteItemID=43 "
                  "> <AREA shape=RECT target=_blank "
                  "coords=LogMaint.asp?ClientID&#61;7&amp;SiteItemID&#61;0 "
                  "href=../Log/LogMaint.asp?ClientID=7&SiteItemID=44>") +
          kHistory);
}

// A list that a caller holds is a snapshot. The first one still counts 1 after link 43 is stored,
// and the second read builds a separate list that counts 2. Code that needs current links has to
// read the property again.
TEST_F(ImageMapTest, EveryReadLoadsTheLinksAnew) {
  SaveLink(12, 42, "1,2,3,4");
  auto first = plan_.oSitePlanLinks();
  SaveLink(12, 43, "5,6,7,8");
  auto second = com::GetProperty(plan_, "oSitePlanLinks");
  EXPECT_EQ(com::GetProperty(*first, "Count"), Variant(1));
  EXPECT_EQ(com::GetProperty(*com::ToObject(second), "Count"), Variant(2));
  EXPECT_NE(com::GetProperty(plan_, "ImageMapString").as<std::string>().find("SiteItemID=43"),
            std::string::npos);
}

// Two things share the name ImageMapString: a stored column, of which the plan shows just the null
// state, and the text built from the links. The flag is true here while the built text is not
// empty, so the flag can't be used to ask whether there is a map.
TEST_F(ImageMapTest, TheStoredMapsNullStateSaysNothingOfTheBuiltMap) {
  SaveLink(12, 42, "1,2,3,4");
  EXPECT_TRUE(plan_.NullFlag(SitePlanFlag::ImageMapString));
  EXPECT_FALSE(plan_.ImageMapString().empty());
  db().Exec("UPDATE SitePlan SET ImageMapString = 'old'");
  // The flags are set while a row is read, so the changed column shows after a new load. The big
  // map's column is still null, and its flag stays true.
  plan_.Load(12);
  EXPECT_FALSE(plan_.NullFlag(SitePlanFlag::ImageMapString));
  EXPECT_TRUE(plan_.NullFlag(SitePlanFlag::ImageMapBigString));
}

// --- Highlight markers ----------------------------------------------------

struct MarkerCase {
  // The text as it is saved in the highlight column, before escaping.
  const char* stored;
  // What HighlightString must return for it.
  const char* markers;
};

// In these rows "LEFT" opens an image tag, "px " with its blank closes it, and the end of the text
// writes the closing part once more. With two entries, the blank after "45px" closes the first
// marker and the end of the text closes the second. "abc" has no "LEFT", so it gets the closing
// part without an opening tag. An empty text gives nothing.
const MarkerCase kMarkers[] = {
    {"LEFT: 120px; TOP: 45px",
     "<IMG style=\"Z-INDEX: 101; LEFT: 120px; POSITION: absolute; TOP: 45px\" "
     "src=\"../images/circ2ptSm.gif\">"},
    {"LEFT: 120px; TOP: 45px LEFT: 10px; TOP: 5px",
     "<IMG style=\"Z-INDEX: 101; LEFT: 120px; POSITION: absolute; TOP: 45px\" "
     "src=\"../images/circ2ptSm.gif\">"
     "<IMG style=\"Z-INDEX: 101; LEFT: 10px; POSITION: absolute; TOP: 5px\" "
     "src=\"../images/circ2ptSm.gif\">"},
    {"", ""},
    {"abc", "abc\" src=\"../images/circ2ptSm.gif\">"},
    // Stored text enters the markup escaped.
    {"LEFT: 1px; TOP: 2px\"><script>",
     "<IMG style=\"Z-INDEX: 101; LEFT: 1px; POSITION: "
     "absolute; TOP: 2px&quot;&gt;&lt;script&gt;\" "
     "src=\"../images/circ2ptSm.gif\">"},
    // A blank after the last entry closes it; the end adds the closing text again.
    {"LEFT: 1px ",
     "<IMG style=\"Z-INDEX: 101; LEFT: 1px\" src=\"../images/circ2ptSm.gif\">"
     "\" src=\"../images/circ2ptSm.gif\">"},
    // An entry without its closing "px " keeps the next "LEFT" as text of its style.
    {"LEFT: 1pxLEFT: 2px",
     "<IMG style=\"Z-INDEX: 101; LEFT: 1pxLEFT: 2px\" "
     "src=\"../images/circ2ptSm.gif\">"},
};

TEST_F(ImageMapTest, TheStoredHighlightBecomesMarkerImages) {
  // One plan object serves the whole table, so a load has to replace the markers of the row
  // before. The empty text does so too, because it is stored as an empty string and not as null; a
  // null would leave the earlier text standing.
  for (const MarkerCase& c : kMarkers) {
    SCOPED_TRACE(c.stored);
    // The print column gets a different text, which shows that the markers are built from the
    // first of the three texts.
    plan_.SaveHighlight("12", c.stored, "print", "");
    plan_.LoadHighlight(12);
    EXPECT_EQ(plan_.HighlightString(), c.markers);
    EXPECT_EQ(com::GetProperty(plan_, "HighlightString"), Variant(c.markers));
  }
}

// Reading appends a blank to a text that is not empty: "abc" is read as "abc ", and "" stays "".
// The blank belongs to the value in the object, not to the stored column.
TEST_F(ImageMapTest, HighlightReadsAddOneBlank) {
  plan_.SaveHighlight("12", "abc", "", "e");
  plan_.LoadHighlight(12);
  EXPECT_EQ(plan_.Highlight(), "abc ");
  EXPECT_EQ(plan_.HighlightPrint(), "");
  EXPECT_EQ(com::GetProperty(plan_, "HighlightEmail"), Variant("e "));
  EXPECT_FALSE(plan_.NullFlag(SitePlanFlag::Highlight));
}

// Loading a null highlight sets the flags but doesn't clear the text, so the object goes on
// showing the deleted markers. A caller that reuses a plan object must ask the null flag before it
// trusts the text.
TEST_F(ImageMapTest, ANullHighlightKeepsTheTextItHad) {
  plan_.SaveHighlight("12", "LEFT: 1px; TOP: 2px", "", "");
  plan_.LoadHighlight(12);
  plan_.DeleteHighlight(12);
  plan_.LoadHighlight(12);
  EXPECT_TRUE(plan_.NullFlag(SitePlanFlag::Highlight));
  EXPECT_TRUE(plan_.NullFlag(SitePlanFlag::HighlightPrint));
  EXPECT_EQ(plan_.Highlight(), "LEFT: 1px; TOP: 2px ");
  EXPECT_NE(plan_.HighlightString().find("LEFT: 1px"), std::string::npos);
}

}  // namespace
}  // namespace zv::siteplans
