/*
 * Declares, as two constant tables, how one image record and a list of such records map to
 * columns, procedures and loaders, and binds both classes to them. Loading runs through the shared
 * base classes, driven by the tables. Saving has its own path: five texts go through SaveImage to
 * the parameters of Q5_SiteImageSave, and the new key comes back.
 */
#include "siteplans/site_image.h"

#include "platform/automation/conversions.h"

namespace zv::siteplans {
namespace {

using core::CollectionClass;
using core::ColumnType;
using core::EntityClass;
namespace col = core::col;
namespace loader = core::loader;

// The procedure's parameter names appear here and again in SaveImage; a rename must be made in
// both.
const EntityClass<cSiteImage> kSiteImage{
    {
        .class_name = "cSiteImage",
        .columns = {col::Key("pkSiteImageID"), col::Long("fkPropertyID"), col::Long("fkClientID"),
                    col::Long("fkSitePlanID"), col::Long("fkSiteItemID"), col::String("ImageName"),
                    col::Boolean("IsActive"), col::DateValue("DateCreated")},
        // Its Delete takes a required key, as given; a record is stored only
        // through SaveImage.
        .delete_arg = core::KeyArg::AsGiven,
        .without = {"Save"},
        .own_procedures = {{"Q5_SiteImageSave",
                            {"@ClientID", "@PropertyID", "@SitePlanID", "@SiteItemID",
                             "@ImageName"},
                            {},
                            true}},
    },
    {
        core::Method<cSiteImage>("SaveImage",
                                 [](cSiteImage& i, std::span<Variant> args) {
                                   // Arguments are taken by position, 0 being ClientID and 4
                                   // ImageName, so this order must stay that of SaveImage's
                                   // parameters.
                                   auto text = [&](std::size_t n) {
                                     return automation::ToText(core::RequiredArg(args, n));
                                   };
                                   return Variant(
                                       i.SaveImage(text(0), text(1), text(2), text(3), text(4)));
                                 })
            .WithHandler()
            .After("Load"),
    }};

// The loader names must match the strings given to RunLoader below, and each By loader takes
// exactly one Long.
const CollectionClass<cSiteImages> kSiteImages{{
    .class_name = "cSiteImages",
    .item_class = "cSiteImage",
    .loaders = {loader::By("LoadByProperty", {{"@pKey", ColumnType::Long}}),
                loader::By("LoadBySitePlan", {{"@pKey", ColumnType::Long}}),
                loader::By("LoadBySiteItem", {{"@pKey", ColumnType::Long}}), loader::Load()},
    // Pages reach the images through Item(i); NewEnum is an ordinary property.
    .item_is_default = false,
}};

}  // namespace

cSiteImage::cSiteImage() : SiteRecord(kSiteImage) {}

// Tavrin fills @PropertyID. All five parameters are texts, so the compiler does not notice swapped
// arguments.
std::int32_t cSiteImage::SaveImage(const Text& ClientID, const Text& Tavrin, const Text& SitePlanID,
                                   const Text& SiteItemID, const Text& ImageName) {
  return SaveWithTimeout("Q5_SiteImageSave", "SiteImage.DoSaveImage", [&](ado::Command& cmd) {
    // A key text "12" is sent as the number 12; a conversion that throws leaves the remaining
    // parameters unassigned.
    cmd.Parameters()["@ClientID"].Value(Variant(KeyFromText(ClientID)));
    cmd.Parameters()["@PropertyID"].Value(Variant(KeyFromText(Tavrin)));
    cmd.Parameters()["@SitePlanID"].Value(Variant(KeyFromText(SitePlanID)));
    cmd.Parameters()["@SiteItemID"].Value(Variant(KeyFromText(SiteItemID)));
    // The name is passed on as given, without conversion.
    cmd.Parameters()["@ImageName"].Value(Variant(ImageName));
  });
}

cSiteImages::cSiteImages() : EntityCollection(kSiteImages) {}

void cSiteImages::LoadByProperty(std::int32_t fkPropertyID) {
  RunLoader("LoadByProperty", {Variant(fkPropertyID)});
}

// All three keyed loaders call their parameter @pKey, so only the loader's name tells which kind
// of key the number is.
void cSiteImages::LoadBySitePlan(std::int32_t fkSitePlanID) {
  RunLoader("LoadBySitePlan", {Variant(fkSitePlanID)});
}

void cSiteImages::LoadBySiteItem(std::int32_t fkSiteItemID) {
  RunLoader("LoadBySiteItem", {Variant(fkSiteItemID)});
}

}  // namespace zv::siteplans
