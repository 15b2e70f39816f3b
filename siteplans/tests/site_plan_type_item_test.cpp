// Site-plan type items: the record with its null flags, the whole mapping of a
// type handed over by SaveMapping, and the lists by type and by item.
#include "siteplans/site_plan_type_item.h"

#include <gtest/gtest.h>

#include "siteplans/tests/siteplans_testing.h"

namespace zv::siteplans {
namespace {

using core::testing::Caught;
using testing::SitePlanTest;

// The tests lean on the fixture's fresh database: the first inserted row has key 1, and queries
// without a WHERE see just the rows the test made.
class SitePlanTypeItemTest : public SitePlanTest {
 protected:
  // Ordering by the row key makes the joined text show insertion order; a type without rows gives
  // an empty string.
  std::string ItemsOf(const std::string& type) {
    std::string out;
    for (const auto& row : db().Query("SELECT fkItemID FROM SitePlanTypeItem WHERE "
                                      "fkcrSitePlanType = '" +
                                      type + "' ORDER BY SitePlanTypeItemID")) {
      out += (out.empty() ? "" : ",") + row[0];
    }
    return out;
  }
};

TEST_F(SitePlanTypeItemTest, ANewItemSendsOnlyTheKeyUntilItsValuesAreSet) {
  cSitePlanTypeItem t;
  EXPECT_TRUE(t.NullFlag("fkcrSitePlanType"));
  EXPECT_TRUE(t.NullFlag("fkItemID"));
  EXPECT_TRUE(t.NullFlag("DateCreated"));
  int key = t.Save(false);
  EXPECT_EQ(t.Key(), key);
  // The coalesce calls are needed because joining a NULL with || would make the whole result NULL.
  EXPECT_EQ(db().QueryValue("SELECT coalesce(fkcrSitePlanType, 'NULL') || '|' || "
                            "coalesce(fkItemID, 'NULL') FROM SitePlanTypeItem"),
            "NULL|NULL");
  com::PutProperty(t, "fkcrSitePlanType", "T");
  com::PutProperty(t, "fkItemID", 4);
  // A second Save on the same object must update its row and return the same key; the query below
  // relies on there being one row.
  EXPECT_EQ(com::CallMethod(t, "Save"), Variant(key));
  EXPECT_EQ(db().QueryValue("SELECT fkcrSitePlanType || '|' || fkItemID FROM SitePlanTypeItem"),
            "T|4");
  EXPECT_FALSE(t.NullFlag("fkItemID"));
  EXPECT_EQ(t.Value("fkItemID"), Variant(4));
}

TEST_F(SitePlanTypeItemTest, NullFlagsFollowTheContract) {
  cSitePlanTypeItem t;
  t.Put("fkItemID", 4);
  t.Put("DateCreated", Variant(automation::MakeDate(2020, 1, 2)));
  t.PutNullFlag("fkItemID", true);
  t.PutNullFlag("DateCreated", true);
  // Setting the flag leaves a number's value in place but resets a date to 2.0, which is 1 January
  // 1900 in Automation dates.
  EXPECT_EQ(t.Value("fkItemID"), Variant(4));
  EXPECT_EQ(t.Value("DateCreated"), Variant(automation::Date{2.0}));
  t.Save(false);
  // The flag decides what is stored, so the 4 still held by the object goes out as NULL.
  EXPECT_EQ(db().QueryValue("SELECT coalesce(fkItemID, 'NULL') FROM SitePlanTypeItem"), "NULL");
}

TEST_F(SitePlanTypeItemTest, LoadReadsTheKeyWithoutItsPkAndDeleteUsesIt) {
  db().Exec("INSERT INTO SitePlanTypeItem (fkcrSitePlanType, fkItemID) VALUES ('T', 3)");
  cSitePlanTypeItem t;
  t.Load(1);
  // The table's column is SitePlanTypeItemID, while the object exposes the key with the pk prefix.
  EXPECT_EQ(com::GetProperty(t, "pkSitePlanTypeItemID"), Variant(1));
  EXPECT_EQ(t.Value("fkcrSitePlanType"), Variant("T"));
  EXPECT_TRUE(t.NullFlag("DateCreated"));
  EXPECT_FALSE(t.NullFlag("fkItemID"));
  com::CallMethod(t, "Delete");
  EXPECT_EQ(Count("SitePlanTypeItem"), "0");
}

TEST_F(SitePlanTypeItemTest, SaveMappingReplacesTheItemsOfOneType) {
  db().Exec("INSERT INTO SitePlanTypeItem (fkcrSitePlanType, fkItemID) VALUES ('T', 9), ('U', 1)");
  cSitePlanTypeItem t;
  // Row 1 holds T's item 9, which the mapping replaces, so the checks below show that the object
  // doesn't follow the table.
  t.Load(1);
  // Blanks are trimmed, the empty entry is skipped and the second 2 is dropped, leaving 4, 2 and 7
  // in the order given.
  com::CallMethod(t, "SaveMapping", {Variant(" 4, 2,,7 ,2"), Variant("T")});
  EXPECT_EQ(ItemsOf("T"), "4,2,7");
  EXPECT_EQ(ItemsOf("U"), "1");
  // The object is as it was.
  EXPECT_EQ(t.Key(), 1);
  EXPECT_EQ(t.Value("fkItemID"), Variant(9));
  EXPECT_EQ(t.command(), nullptr);
  // An empty mapping is valid and clears the type.
  t.SaveMapping("", "T");
  EXPECT_EQ(ItemsOf("T"), "");
}

TEST_F(SitePlanTypeItemTest, AMappingWithAnEntryThatIsNoKeyChangesNothing) {
  db().Exec("INSERT INTO SitePlanTypeItem (fkcrSitePlanType, fkItemID) VALUES ('T', 9)");
  cSitePlanTypeItem t;
  // In "4,x" and "1,-2" a good key comes first, so a partial save would show; the last entry
  // exceeds the 32-bit limit of 2147483647.
  for (const char* mapping : {"4,x", "4;5", "1,-2", "99999999999"}) {
    SCOPED_TRACE(mapping);
    auto e = Caught([&] { t.SaveMapping(mapping, "T"); });
    EXPECT_EQ(e.source(), "SitePlanTypeItem.SaveMapping");
    EXPECT_EQ(ItemsOf("T"), "9");
  }
  EXPECT_NE(Sink().entries().back().text.find("whole numbers"), std::string::npos);
}

TEST_F(SitePlanTypeItemTest, TheListsByTypeAndByItem) {
  cSitePlanTypeItem t;
  t.SaveMapping("1,2", "T");
  t.SaveMapping("2", "U");
  cSitePlanTypeItems items;
  items.LoadByfkcrSitePlanType("t");  // codes compare without case, as the server's
  EXPECT_EQ(items.Count(), 2);
  // Item 2 belongs to both T and U. A count of 2 also shows that loading replaces the previous
  // list instead of adding to it.
  items.LoadByfkItemID(2);
  EXPECT_EQ(items.Count(), 2);
  com::CallMethod(items, "LoadByfkcrSitePlanType", {Variant("none")});
  EXPECT_EQ(items.Count(), 0);
  items.Load();
  EXPECT_EQ(items.Count(), 3);
  EXPECT_EQ(com::GetProperty(*items.ItemObject(1), "fkcrSitePlanType"), Variant("T"));
}

}  // namespace
}  // namespace zv::siteplans
