/*
 * Describes a site item and the list of site items as data, and builds cSiteItem and cSiteItems on
 * those descriptions. The spec functions take a class name and a procedure prefix, so a second
 * family over other procedures gets the same columns, loaders and children. The child descriptions
 * serve both the spec and the typed getters, which keeps by-name and typed reads alike. The
 * drop-down loader stands apart: it runs its own command and hands the open rows to the caller.
 */
#include "siteplans/site_item.h"

namespace zv::siteplans {
namespace {

namespace col = core::col;

// Function statics: the log pages' table is built from them during static
// initialisation, perhaps before this file's own objects.
const core::ChildSpec& LogMaintsChild() {
  static const core::ChildSpec child{"oLogMaints", "cLogMaints", "LoadByfkSiteItemID", "", "Item"};
  return child;
}
const core::ChildSpec& GeneralLogMaintsChild() {
  // Names fkSitePlanID as the loader's argument: a site item with key 40 on plan 7 loads its
  // general entries by 7, while oLogMaints loads by 40.
  static const core::ChildSpec child{"oGeneralLogMaints", "cLogMaints", "LoadByGeneral",
                                     "fkSitePlanID", "oLogMaints"};
  return child;
}

const core::EntityClass<cSiteItem> kSiteItem{SiteItemSpec("cSiteItem", "Q5_")};
const core::CollectionClass<cSiteItems> kSiteItems{SiteItemListSpec("cSiteItems", "Q5_"),
                                                   SiteItemListMembers()};

}  // namespace

core::EntitySpec SiteItemSpec(std::string class_name, const std::string& prefix) {
  return {
      .class_name = std::move(class_name),
      .columns =
          {
              col::Key("pkSiteItemID"),
              col::Long("fkSitePlanID"),
              col::Long("fkItemID"),
              col::DateValue("DateCreated"),
              // The item's name and active flag as the load procedures join
              // them; a page may change the flag, nothing saves it.
              col::String("Item").ReadOnly().NotSent(),
              col::Boolean("IsActive").NotSent(),
          },
      .load_procedure = prefix + "SiteItemLoad",
      .save_procedure = prefix + "SiteItemSave",
      .delete_procedure = prefix + "SiteItemDelete",
      .load_label = "SiteItem.Load",
      .save_label = "SiteItem.DoSave",
      .delete_label = "SiteItem.Delete",
      .children = {LogMaintsChild(), GeneralLogMaintsChild()},
  };
}

// The fkItemID loader is placed after LoadBySitePlanIDDropDown, a member that comes from
// SiteItemListMembers, so a class built from this spec needs those members too.
core::CollectionSpec SiteItemListSpec(std::string class_name, const std::string& prefix) {
  using core::loader::ByKey;
  return {
      .class_name = std::move(class_name),
      .item_class = "cSiteItem",
      .loaders = {core::loader::Load().Procedure(prefix + "SiteItemsLoad").Label("SiteItems.Load"),
                  ByKey("fkSitePlanID").Procedure(prefix + "SiteItemsLoadByfkSitePlanID"),
                  ByKey("fkItemID")
                      .Procedure(prefix + "SiteItemsLoadByfkItemID")
                      .After("LoadBySitePlanIDDropDown")},
      .own_procedures =
          {{prefix + "SiteItemsLoadBySitePlanIDDropDown", {"@SitePlanID"}, {}, false}},
  };
}

std::vector<core::ExtraMember> SiteItemListMembers() {
  return {core::Method<SiteItemList>(
      "LoadBySitePlanIDDropDown", [](SiteItemList& c, std::span<Variant> args) {
        return Variant(c.LoadBySitePlanIDDropDown(automation::ToText(core::RequiredArg(args, 0))));
      })};
}

ObjectPtr SiteItemRecord::oLogMaints() {
  return LoadChild(LogMaintsChild());
}

ObjectPtr SiteItemRecord::oGeneralLogMaints() {
  return LoadChild(GeneralLogMaintsChild());
}

cSiteItem::cSiteItem() : SiteItemRecord(kSiteItem) {}

// The prefix must be the one kSiteItems was built with, because the drop-down loader composes its
// procedure name from it at run time.
cSiteItems::cSiteItems() : SiteItemList(kSiteItems, "Q5_") {}

ado::RecordsetPtr SiteItemList::LoadBySitePlanIDDropDown(const Text& SitePlanID) {
  // The composed name has to equal the one SiteItemListSpec lists under own_procedures, where the
  // parameter assigned below is declared.
  PrepareCommand(prefix_ + "SiteItemsLoadBySitePlanIDDropDown");
  command_->Parameters()["@SitePlanID"].Value(Variant(SitePlanID));
  // If this throws, the reset below is skipped, which is why the command then stays in its field.
  ado::RecordsetPtr rows = command_->Execute(ado::adOptionUnspecified);
  // The rows belong to the caller; the command is done with.
  command_.reset();
  return rows;
}

}  // namespace zv::siteplans
