// Site items: one item placed on one site plan, the anchor of the
// maintenance log. cSiteItem follows the entity contract and hands out the
// maintenance-log entries of the site item and the general entries of its
// site plan as new cLogMaints lists on every read; cSiteItems follows the
// collection contract and adds a drop-down loader that does not fill the
// list but hands the caller the open recordset of its procedure. The log
// pages (log_page.h) repeat both classes over their own procedures, so the
// shared parts are declared here once.
//
// Objects are used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>

#include "core/collection.h"
#include "core/entity.h"

namespace zv::siteplans {

using automation::ObjectPtr;
using automation::Text;
using automation::Variant;

// What cSiteItem and cLogPage share beyond their tables.
class SiteItemRecord : public core::EntityObject {
 public:
  // A new "Ziveviza.cLogMaints" with this record's ConnKey, loaded by
  // LoadByfkSiteItemID with pkSiteItemID and kept until the next read (the
  // list an earlier read returned lives on for its holders). No handler: a
  // failure reaches the caller and leaves the new list in the field.
  ObjectPtr oLogMaints();
  // The same, loaded by LoadByGeneral with fkSitePlanID: the entries of the
  // site plan that name no site item.
  ObjectPtr oGeneralLogMaints();

 protected:
  explicit SiteItemRecord(const core::EntityTable& table) : EntityObject(table) {}
};

class cSiteItem final : public SiteItemRecord {
 public:
  cSiteItem();
};

// What cSiteItems and cLogPages share: everything but their procedures.
class SiteItemList : public core::EntityCollection {
 public:
  void LoadByfkSitePlanID(std::int32_t fkSitePlanID) {
    RunLoader("LoadByfkSitePlanID", {Variant(fkSitePlanID)});
  }
  void LoadByfkItemID(std::int32_t fkItemID) { RunLoader("LoadByfkItemID", {Variant(fkItemID)}); }
  // The rows of the site plan's drop-down list as the procedure answers them,
  // open on the first row; the caller reads and closes the recordset. The
  // list's entries and recordset field are not touched and the command field
  // is left empty. No handler: a failure (SitePlanID not a whole number, for
  // one) reaches the caller and leaves the command in its field.
  ado::RecordsetPtr LoadBySitePlanIDDropDown(const Text& SitePlanID);

 protected:
  SiteItemList(const core::CollectionTable& table, std::string prefix)
      : EntityCollection(table), prefix_(std::move(prefix)) {}

 private:
  std::string prefix_;  // "Q5_" or "Zv_"
};

class cSiteItems final : public SiteItemList {
 public:
  cSiteItems();
};

// The tables of the two site-item families: the site-item columns and child
// getters with "<prefix>SiteItem<Verb>" under the labels "SiteItem.<Verb>",
// and the lists over "<prefix>SiteItems<Verb>" under "SiteItems.Load".
core::EntitySpec SiteItemSpec(std::string class_name, const std::string& prefix);
core::CollectionSpec SiteItemListSpec(std::string class_name, const std::string& prefix);
std::vector<core::ExtraMember> SiteItemListMembers();

}  // namespace zv::siteplans
