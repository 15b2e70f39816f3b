// Lighting inspections and their lines against the seeded catalogue: the
// formatted dates, the object-only plot key, the flags of the fixture counts,
// every list, and the one list that reports under the label of Load.
#include "sitework/lighting.h"

#include <gtest/gtest.h>

#include "platform/automation/conversions.h"
#include "sitework/tests/sitework_testing.h"

namespace zv::sitework {
namespace {

using automation::Date;
using automation::Error;
using automation::MakeDate;
using automation::ObjectPtr;
using automation::Variant;
using core::testing::Caught;
using testing::SiteworkTest;
namespace errors = automation::errors;
using Names = std::set<std::string>;

// Runs the lighting objects against seeded rows in two ways: objects built in place for the rules
// of values, flags and saving, and late-bound collections for the lists. Loaded serves the second
// way. It creates a collection by its program id, calls the loader by name and answers the keys in
// list order, so one comparison covers the dispatch, the selection and the order.
class LightingTest : public SiteworkTest {
 protected:
  std::vector<int> Loaded(const char* progid, const char* loader, std::vector<Variant> args) {
    ObjectPtr obj = com::CreateObject(progid);
    com::CallMethod(*obj, loader, std::move(args));
    auto& list = dynamic_cast<core::EntityCollection&>(*obj);
    // Items count from 1, so the loop runs up to and including Count. The casts are to references:
    // an object of another class throws and fails the test instead of giving a wrong key.
    std::vector<int> keys;
    for (int i = 1; i <= list.Count(); ++i) {
      keys.push_back(dynamic_cast<core::EntityObject&>(*list.ItemObject(i)).Key());
    }
    return keys;
  }
};

// The two formatters differ in type: the one for DateInspected gives text, the other a Date
// without its time. Neither looks at the flag. Day 0 is 12/30/1899, and setting a flag to true
// stores day 2, which is 1/1/1900.
TEST_F(LightingTest, FormattedDatesShowEveryDateAndCutTheNextOneToItsDay) {
  cLightingInspection i;
  EXPECT_EQ(i.FormatDateInspected(), "12/30/1899");
  EXPECT_EQ(i.FormatDateNextInspect(), Date{0.0});
  i.PutNullFlag("DateInspected", false);
  i.PutNullFlag("DateInspected", true);
  EXPECT_EQ(i.FormatDateInspected(), "1/1/1900");
  i.PutNullFlag("DateNextInspect", false);
  i.PutNullFlag("DateNextInspect", true);
  EXPECT_EQ(i.FormatDateNextInspect(), Date{2.0});
  // Writing a value clears the null flag. The 14:30 is the fraction of the day number, and the
  // formatter drops it.
  i.Put("DateNextInspect", Variant(MakeDate(2004, 3, 3, 14, 30)));
  EXPECT_FALSE(i.NullFlag("DateNextInspect"));
  EXPECT_EQ(i.FormatDateNextInspect(), MakeDate(2004, 3, 3));
  i.Put("DateInspected", Variant(MakeDate(2004, 3, 2, 9)));
  EXPECT_EQ(com::GetProperty(i, "FormatDateInspected"), Variant("3/2/2004"));
  EXPECT_EQ(com::GetProperty(i, "FormatDateNextInspect"), Variant(MakeDate(2004, 3, 3)));
}

TEST_F(LightingTest, LoadReadsTheInspectionAndANullDateKeepsItsValue) {
  cLightingInspection i;
  i.Load(1);
  EXPECT_EQ(i.Value("fkTenantPersonID"), Variant(91));
  EXPECT_EQ(i.Value("TimeInspected"), Variant("10:00"));
  EXPECT_EQ(i.FormatDateInspected(), "3/2/2024");
  EXPECT_EQ(i.FormatDateNextInspect(), MakeDate(2024, 9, 2));
  EXPECT_FALSE(i.NullFlag("fkNoteID"));
  cLightingInspection undated;
  undated.Load(4);
  EXPECT_TRUE(undated.NullFlag("DateInspected"));
  EXPECT_TRUE(undated.NullFlag("TimeInspected"));
  EXPECT_EQ(undated.FormatDateInspected(), "12/30/1899");
  // Within one activation a second load keeps what the null columns held.
  i.Load(4);
  EXPECT_TRUE(i.NullFlag("DateNextInspect"));
  EXPECT_EQ(i.FormatDateNextInspect(), MakeDate(2024, 9, 2));
}

TEST_F(LightingTest, ThePlotKeyLivesInTheObjectOnly) {
  cLightingInspection i;
  i.Put("fkPlotID", 7);
  i.Put("fkSitePlanID", 110);
  // The plot key was set to 7, yet no parameter carries it. Columns still flagged null are left
  // out too, so a save of this object sends four values.
  EXPECT_EQ(Assigned(i, "Q5_LightingInspectionSave"),
            (Names{"@pkLightingInspectionID", "@fkSitePlanID", "@DateChanged", "@DateCreated"}));
  int key = i.Save();
  EXPECT_EQ(i.Key(), key);
  EXPECT_EQ(i.Value("fkPlotID"), Variant(7));
  EXPECT_TRUE(i.NullFlag("fkInspectorPersonID"));
  i.Setup();
  // Setup is what resets the plot key; the save before it left the 7 in place.
  EXPECT_EQ(i.Value("fkPlotID"), Variant(0));
  // Flags of keys keep the number; the time's flag empties the text.
  i.Put("fkTenantID", 62);
  i.PutNullFlag("fkTenantID", true);
  EXPECT_EQ(i.Value("fkTenantID"), Variant(62));
  i.Put("TimeInspected", "9:15");
  i.PutNullFlag("TimeInspected", true);
  EXPECT_EQ(i.Value("TimeInspected"), Variant(""));
  i.Put("TimeInspected", "9:30");
  EXPECT_FALSE(i.NullFlag("TimeInspected"));
  i.Delete(key);
  EXPECT_EQ(db().QueryValue("SELECT count(*) FROM LightingInspection WHERE "
                            "pkLightingInspectionID = " +
                            std::to_string(key)),
            "0");
}

TEST_F(LightingTest, TheInspectionListsSelectByTheirKeys) {
  const struct {
    const char* loader;
    int key;
    std::vector<int> keys;
  } cases[] = {
      {"LoadByfkPlotID", 7, {1}},          {"LoadByfkPlotID", 8, {}},
      {"LoadByfkNoteID", 81, {1}},         {"LoadByfkTenantID", 62, {2}},
      {"LoadByfkTenantPersonID", 91, {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.loader);
    EXPECT_EQ(Loaded("Ziveviza.cLightingInspections", c.loader, {Variant(c.key)}), c.keys);
  }
  cLightingInspections all;
  all.Load();
  EXPECT_EQ(all.Count(), 4);
  // Loading again into the same collection replaces its items: 4 become 1, not 5.
  all.LoadByfkTenantID(61);
  EXPECT_EQ(all.Count(), 1);
}

TEST_F(LightingTest, ALineKeepsItsFixtureCountsUnderTheirFlags) {
  cLightingInspectionItem line;
  line.Load(1);
  EXPECT_EQ(line.Value("Item"), Variant("Light Pole"));
  EXPECT_EQ(line.Value("ParkingLot"), Variant(3));
  EXPECT_EQ(line.Value("WallPack"), Variant(7));
  line.Load(2);
  const char* const kFixtures[] = {"ParkingLot", "Canopy", "UnderCanopy", "Neon",
                                   "Landscape",  "Pylon",  "EnterExit",   "WallPack"};
  // Read into the same object, the null counts keep the values of line 1.
  for (const char* f : kFixtures) EXPECT_TRUE(line.NullFlag(f)) << f;
  EXPECT_EQ(line.Value("ParkingLot"), Variant(3));
  EXPECT_EQ(line.Value("Item"), Variant("Sign #2"));
  EXPECT_EQ(Assigned(line, "Q5_LightingInspectionItemSave"),
            (Names{"@pkLightingInspectionItemID", "@fkLightingInspectionID", "@fkSiteItemID",
                   "@DateChanged", "@DateCreated"}));
  line.Put("Neon", 3);
  EXPECT_FALSE(line.NullFlag("Neon"));
  line.PutNullFlag("Neon", true);
  EXPECT_EQ(line.Value("Neon"), Variant(3));
  EXPECT_FALSE(Assigned(line, "Q5_LightingInspectionItemSave").contains("@Neon"));
  // Item can be read late-bound but not written.
  EXPECT_EQ(Caught([&] { com::PutProperty(line, "Item", "x"); }).number(),
            errors::kObjectDoesNotSupport);
  line.Put("Canopy", 4);
  EXPECT_EQ(line.Save(), 2);
  // The coalesce is needed because joining a null with || makes the whole text null. Neon held 3
  // under a true flag and is stored as null, while Canopy was written and is stored as 4.
  EXPECT_EQ(db().QueryValue("SELECT coalesce(Neon, 'null') || '|' || Canopy FROM "
                            "LightingInspectionItem WHERE pkLightingInspectionItemID = 2"),
            "null|4");
  EXPECT_EQ(line.Value("Canopy"), Variant(4));
  line.Delete();
  EXPECT_EQ(db().QueryValue("SELECT count(*) FROM LightingInspectionItem"), "2");
}

// A key without lines gives an empty list and no error. Inspection 4 exists but has none.
TEST_F(LightingTest, TheLineListsSelectByInspectionAndSitePlan) {
  const struct {
    const char* loader;
    int key;
    std::vector<int> keys;
  } cases[] = {
      {"LoadByfkLightingInspectionID", 1, {1, 2}},
      {"LoadByfkLightingInspectionID", 4, {}},
      {"LoadbySitePlanID", 100, {1, 2}},
      {"LoadbySitePlanID", 110, {3}},
      {"LoadbySitePlanID", 300, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.loader);
    EXPECT_EQ(Loaded("Ziveviza.cLightingInspectionItems", c.loader, {Variant(c.key)}), c.keys);
  }
  cLightingInspectionItems all;
  all.Load();
  EXPECT_EQ(all.Count(), 3);
}

TEST_F(LightingTest, TheSitePlanListReportsUnderTheLabelOfLoad) {
  // Both procedures are broken in the same way, so any difference in the errors comes from the
  // loaders themselves.
  ReplaceProcedure("Q5_LightingInspectionItemsLoadbySitePlanID",
                   "SELECT * FROM NoSuchTable WHERE 0 = @fkSitePlanID;");
  ReplaceProcedure("Q5_LightingInspectionItemsLoadByfkLightingInspectionID",
                   "SELECT * FROM NoSuchTable WHERE 0 = @pKey;");
  cLightingInspectionItems lines;
  Error e = Caught([&] { lines.LoadbySitePlanID(100); });
  EXPECT_EQ(e.number(), errors::kComponentFailure);
  EXPECT_EQ(e.source(), "LightingInspectionItems.Load");
  ASSERT_EQ(Sink().entries().size(), 1u);
  EXPECT_NE(Sink().entries()[0].text.find("Module    : LightingInspectionItems.Load"),
            std::string::npos);
  // This loader passes the provider's error on as it is and reports nothing, so the sink still
  // holds the single entry of the first failure.
  EXPECT_EQ(Caught([&] { lines.LoadByfkLightingInspectionID(1); }).number(),
            ado::errors::kProvider);
  EXPECT_EQ(Sink().entries().size(), 1u);
}

}  // namespace
}  // namespace zv::sitework
