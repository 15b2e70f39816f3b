// The two roads a page takes through these classes, end to end and
// late-bound, as the pages call them: the maintenance history of one site
// item, and a property's site plans with their image maps.
#include <gtest/gtest.h>

#include "platform/automation/conversions.h"
#include "siteplans/tests/items_testing.h"

namespace zv::siteplans {
namespace {

using automation::ObjectPtr;
using automation::Variant;
using testing::SiteClassesTest;

// Follows whole page paths across several classes instead of checking one class at a time. Each
// test loads a parent or a list by name, walks from it to its child lists through dispatch
// properties, and compares what a page would print with the seeded rows. Entries() turns a list
// into a vector so that its size and positions can be checked, and TextOf() gives a property as
// text. The classes are looked up first, and a test is skipped when one is absent.
class PageRoadsTest : public SiteClassesTest {
 protected:
  static std::vector<ObjectPtr> Entries(com::Object& list) {
    std::vector<ObjectPtr> entries;
    com::ForEach(list, [&](const Variant& v) { entries.push_back(com::ToObject(v)); });
    return entries;
  }
  static std::string TextOf(com::Object& o, const char* property) {
    return automation::ToText(com::GetProperty(o, property));
  }
};

TEST_F(PageRoadsTest, TheMaintenanceHistoryOfOneSiteItem) {
  ZV_REQUIRE_CLASS("cLogMaints");
  ObjectPtr item = Create("cSiteItem");
  com::CallMethod(*item, "Load", {Variant(500)});
  ObjectPtr history = com::ToObject(com::GetProperty(*item, "oLogMaints"));
  std::vector<std::string> lines;
  // Gathers one line per entry and compares them all at once at the end, so order counts too: the
  // entry of 4/1/2003 must come before that of 3/1/2003.
  for (const ObjectPtr& entry : Entries(*history)) {
    EXPECT_EQ(entry->GetClassInfo().name(), "cLogMaint");
    lines.push_back(TextOf(*entry, "FormatMaintDate") + " " + TextOf(*entry, "crStatus") + " " +
                    TextOf(*entry, "Vendor") + " " + TextOf(*entry, "MaintDescription"));
    // An entry without parts still gives a list object, with a count of 0, so a page can loop over
    // it without a test.
    ObjectPtr parts = com::ToObject(com::GetProperty(*entry, "oLogMaintVendorParts"));
    EXPECT_EQ(com::GetProperty(*parts, "Count"), Variant(0));
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"4/1/2003 Open Bright Electric Painted pole",
                                             "3/1/2003 Closed Bright Electric Replaced bulb"}));
  EXPECT_TRUE(Sink().entries().empty());
}

TEST_F(PageRoadsTest, APropertysSitePlansWithTheirImageMaps) {
  ZV_REQUIRE_CLASS("cSitePlan");
  ObjectPtr property = Create("cProperty");
  com::CallMethod(*property, "Load", {Variant(10)});
  ObjectPtr plans = com::ToObject(com::GetProperty(*property, "oSitePlans"));
  EXPECT_EQ(plans->GetClassInfo().name(), "cSitePlans");
  std::vector<ObjectPtr> entries = Entries(*plans);
  // Property 10 has two plans in the seed. The fatal check guards entries[0] and entries[1] below.
  ASSERT_EQ(entries.size(), 2u);
  ObjectPtr first = entries[0];
  EXPECT_EQ(com::GetProperty(*first, "pksiteplanid"), Variant(100));
  EXPECT_EQ(com::GetProperty(*first, "crtypedesc"), Variant("Lighting"));
  EXPECT_EQ(com::GetProperty(*first, "PageCount"), Variant(2));
  EXPECT_EQ(com::GetProperty(*first, "ClientSiteNumber"), Variant("S-100"));
  // The flag follows the row: false here, where the number is S-100, and true for the second plan,
  // whose number is null.
  EXPECT_EQ(com::GetProperty(*first, "ClientSiteNumber_Null"), Variant(false));
  // The property list's reader takes no joined property name, large image or child.
  EXPECT_EQ(com::GetProperty(*first, "Property"), Variant(""));
  EXPECT_EQ(com::GetProperty(*first, "ImageNameBig"), Variant(""));
  EXPECT_EQ(com::GetProperty(*first, "fkChildID"), Variant(0));
  const std::string map = TextOf(*first, "ImageMapString");
  EXPECT_NE(map.find("<MAP name=ItemMap>"), std::string::npos) << map;
  // The map is searched for fragments, not compared whole. This one ties the area's corners to the
  // link of site item 500.
  EXPECT_NE(map.find("coords=10,20,30,40 href=../Log/LogMaint.asp?ClientID=1&SiteItemID=500"),
            std::string::npos)
      << map;
  EXPECT_NE(map.find("LogMaintHistory.asp?SitePlanID=100"), std::string::npos) << map;
  // The second plan gives an empty string, not a map element without areas.
  EXPECT_EQ(TextOf(*entries[1], "ImageMapString"), "");
  EXPECT_EQ(com::GetProperty(*entries[1], "ClientSiteNumber_Null"), Variant(true));
  EXPECT_TRUE(Sink().entries().empty());
}

TEST_F(PageRoadsTest, ThePlansOfAnImageNameCarryOnlyTheirFewColumns) {
  ZV_REQUIRE_CLASS("cSitePlan");
  ObjectPtr plans = Create("cSitePlans");
  // Image name and property together pick a single plan out of the two that property 10 has.
  com::CallMethod(*plans, "LoadByImageName", {Variant(10), Variant("harbor1.gif")});
  std::vector<ObjectPtr> entries = Entries(*plans);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(com::GetProperty(*entries[0], "ClientSiteNumber"), Variant("S-100"));
  // Read without null tests: the flags keep what Setup gave them.
  EXPECT_EQ(com::GetProperty(*entries[0], "ClientSiteNumber_Null"), Variant(true));
  EXPECT_EQ(com::GetProperty(*entries[0], "ImageSize"), Variant(""));
  EXPECT_EQ(com::GetProperty(*entries[0], "PageCount"), Variant(0));
  // The full reader of Load takes them all.
  com::CallMethod(*plans, "LoadByfkClientID", {Variant(1)});
  // The vector is filled again because the load replaced the list's entries; the old vector still
  // holds the objects of the earlier load.
  entries = Entries(*plans);
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(com::GetProperty(*entries[0], "Property"), Variant("Harbor Mall"));
  EXPECT_EQ(com::GetProperty(*entries[0], "ImageNameBig"), Variant("harbor1_big.gif"));
  EXPECT_EQ(com::GetProperty(*entries[0], "fkChildID"), Variant(101));
}

}  // namespace
}  // namespace zv::siteplans
