// Site images: SaveImage from the page's texts, Load and the required-key
// Delete, and the list that is reached through Item only.
#include "siteplans/site_image.h"

#include <gtest/gtest.h>

#include "siteplans/tests/siteplans_testing.h"

namespace zv::siteplans {
namespace {

using core::testing::Caught;
using testing::SitePlanTest;
namespace errors = automation::errors;

// The cases call cSiteImage and cSiteImages both directly and through the com helpers, which find
// a member by its name, and then check the outcome in the objects and in the SiteImage table.
// SaveImage writes a row and returns its key, Load reads a row back by key, and Delete removes the
// row whose key it is given. The list cases start from three stored images and compare what each
// loader finds with them. Failures are compared by error number or source, not by message text.
class SiteImageTest : public SitePlanTest {};

TEST_F(SiteImageTest, SaveImageStoresTheArgumentsAndOnlyTheKeyChanges) {
  cSiteImage image;
  // Both values differ from the arguments below, so a SaveImage that copied its arguments into the
  // object's fields would show.
  image.Put("ImageName", Variant("kept"));
  image.Put("fkClientID", 5);
  int key = com::CallMethod(
                image, "SaveImage",
                {Variant("12"), Variant("34"), Variant("0"), Variant("0"), Variant("front.jpg")})
                .as<std::int32_t>();
  EXPECT_EQ(image.Key(), key);
  EXPECT_EQ(image.Value("ImageName"), Variant("kept"));
  EXPECT_EQ(image.Value("fkClientID"), Variant(5));
  // The joined row shows the argument order: client, property, site plan, site item, image name.
  // The client stored is the argument 12, although the object's own field holds 5.
  EXPECT_EQ(db().QueryValue("SELECT fkClientID || '|' || fkPropertyID || '|' || fkSitePlanID || "
                            "'|' || fkSiteItemID || '|' || ImageName FROM SiteImage"),
            "12|34|0|0|front.jpg");
  cSiteImage loaded;
  loaded.Load(key);
  EXPECT_EQ(loaded.Value("fkPropertyID"), Variant(34));
  EXPECT_EQ(loaded.Value("IsActive"), Variant(true));
}

TEST_F(SiteImageTest, SaveImageWithAnEmptyKeyFailsBeforeAnythingRuns) {
  cSiteImage image;
  // The empty text is the fourth argument, the site item key; the three before it are valid
  // numbers.
  auto e = Caught([&] { image.SaveImage("1", "2", "3", "", "a.jpg"); });
  EXPECT_EQ(e.number(), errors::kComponentFailure);
  EXPECT_EQ(e.source(), "SiteImage.DoSaveImage");
  EXPECT_EQ(image.Key(), 0);
  EXPECT_EQ(Count("SiteImage"), "0");
  // The command stays on the object with its timeout set, so the failure comes after the command
  // is set up, though no row was stored.
  ASSERT_NE(image.command(), nullptr);
  EXPECT_EQ(image.command()->CommandTimeout(), 240);
}

TEST_F(SiteImageTest, DeleteTakesARequiredKeyAndPassesZeroUnchanged) {
  cSiteImage image;
  int key = image.SaveImage("1", "2", "3", "4", "a.jpg");
  // Without an argument Delete must not fall back on the key the object got from SaveImage.
  EXPECT_EQ(Caught([&] { com::CallMethod(image, "Delete"); }).number(),
            errors::kArgumentNotOptional);
  // Zero matches no row and is not replaced by the object's own key, so the one row survives.
  image.Delete(0);
  EXPECT_EQ(Count("SiteImage"), "1");
  com::CallMethod(image, "Delete", {Variant(key)});
  EXPECT_EQ(Count("SiteImage"), "0");
  // There is no Save.
  EXPECT_EQ(Caught([&] { com::CallMethod(image, "Save"); }).number(),
            errors::kObjectDoesNotSupport);
}

TEST_F(SiteImageTest, AddParametersAssignsEveryColumn) {
  cSiteImage image;
  image.Put("fkSitePlanID", 7);
  // The command is built by hand and never executed, so the checks rest on AddParameters alone.
  auto cmd = std::make_shared<ado::Command>();
  cmd->CommandType(ado::adCmdStoredProc);
  for (const char* name : {"@pkSiteImageID", "@fkPropertyID", "@fkClientID", "@fkSitePlanID",
                           "@fkSiteItemID", "@ImageName", "@IsActive", "@DateCreated"}) {
    cmd->Parameters().Append(
        cmd->CreateParameter(name, ado::adVariant, ado::adParamInput, 0, Variant()));
  }
  com::CallMethod(image, "AddParameters", {Variant(cmd)});
  for (const auto& p : cmd->Parameters().items()) EXPECT_TRUE(p->IsAssigned()) << p->Name();
  EXPECT_EQ(cmd->Parameters()["@fkSitePlanID"].Value(), Variant(7));
}

class SiteImagesTest : public SitePlanTest {
 protected:
  void SetUp() override {
    SitePlanTest::SetUp();
    cSiteImage image;
    // The keys overlap on purpose: property 10 has a and b, plan 20 has a and c, and site item 30
    // has only a.
    image.SaveImage("1", "10", "20", "30", "a.jpg");
    image.SaveImage("1", "10", "21", "0", "b.jpg");
    image.SaveImage("1", "11", "20", "0", "c.jpg");
  }
};

TEST_F(SiteImagesTest, EachLoaderListsItsImages) {
  struct Case {
    const char* loader;
    int key;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"LoadByProperty", 10, {"a.jpg", "b.jpg"}},
      {"LoadBySitePlan", 20, {"a.jpg", "c.jpg"}},
      {"LoadBySiteItem", 30, {"a.jpg"}},
      {"LoadBySiteItem", 99, {}},
  };
  // One list serves all the cases, so a loader has to replace the earlier entries and not add to
  // them: key 99 must bring the count from 1 down to 0.
  cSiteImages images;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loader);
    com::CallMethod(images, c.loader, {Variant(c.key)});
    // A wrong count ends the test here, before the loop could index past the end of names. Item
    // counts from 1 and the vector from 0, hence i - 1.
    ASSERT_EQ(images.Count(), static_cast<int>(c.names.size()));
    for (int i = 1; i <= images.Count(); ++i) {
      auto item = com::ToObject(com::GetProperty(images, "Item", {Variant(i)}));
      EXPECT_EQ(com::GetProperty(*item, "ImageName"), Variant(c.names[i - 1]));
    }
  }
  images.Load();
  EXPECT_EQ(images.Count(), 3);
}

TEST_F(SiteImagesTest, ItemIsNoDefaultMemberAndNewEnumNoStandardEnumerator) {
  cSiteImages images;
  images.LoadByProperty(10);
  std::vector<Variant> index{Variant(1)};
  EXPECT_EQ(Caught([&] {
              com::InvokeDispid(images, com::DISPID_VALUE, com::MemberKind::PropertyGet, index);
            }).number(),
            errors::kObjectDoesNotSupport);
  EXPECT_EQ(Caught([&] { com::ForEach(images, [](const Variant&) {}); }).number(),
            errors::kObjectDoesNotSupport);
  // NewEnum is an ordinary read-only property that still answers the enumerator.
  EXPECT_NO_THROW(com::ToObject(com::GetProperty(images, "NewEnum")));
  const com::Member* item = images.GetClassInfo().Find("Item", com::MemberKind::PropertyGet);
  const com::Member* newenum = images.GetClassInfo().Find("NewEnum", com::MemberKind::PropertyGet);
  ASSERT_NE(item, nullptr);
  ASSERT_NE(newenum, nullptr);
  // A positive dispid rules out the reserved ones: 0 for the default member and -4 for the
  // standard enumerator.
  EXPECT_GT(item->dispid, 0);
  EXPECT_GT(newenum->dispid, 0);
  EXPECT_FALSE(newenum->hidden);
}

TEST_F(SiteImagesTest, AFailedLoadLeavesTheListEmpty) {
  ReplaceProcedure("Q5_SiteImagesLoadBySitePlan", "SELECT * FROM NoSuchTable");
  ReplaceProcedure("Q5_SiteImagesLoad", "SELECT * FROM NoSuchTable");
  cSiteImages images;
  // This loader's procedure is left intact, so the list holds two images before the broken load;
  // the count of 0 then shows that the old entries went too.
  images.LoadByProperty(10);
  EXPECT_NE(Caught([&] { images.LoadBySitePlan(20); }).number(), errors::kComponentFailure);
  EXPECT_EQ(images.Count(), 0);
  EXPECT_TRUE(Sink().entries().empty());
  EXPECT_EQ(Caught([&] { images.Load(); }).source(), "SiteImages.Load");
  EXPECT_EQ(Sink().entries().size(), 1u);
}

}  // namespace
}  // namespace zv::siteplans
