// Items, the kinds of things that stand on a site (a light pole, a dumpster
// enclosure, a sign), with the size of the link that marks one on a plan.
// cItem follows the entity contract with text dates and adds ReadRowChecked,
// the reader of the rows that carry a selection value; cItems follows the
// collection contract and adds the checked list of a site-plan type, the
// exact lookup by name and the search by part of the name. The log links
// (log_link.h) repeat both classes over their own procedures, so the shared
// parts are declared here once.
//
// Objects are used by one thread at a time.
#pragma once

#include <string>
#include <vector>

#include "core/collection.h"
#include "core/entity.h"

namespace zv::siteplans {

using automation::Text;
using automation::Variant;

// What cItem and cLogLink share beyond their tables.
class ItemRecord : public core::EntityObject {
 public:
  // ReadRow, then the selection value: Setup first when the activation
  // cleared setupDone, nothing read at the end of rs, a column that is
  // missing or null skipped; rs is not moved.
  void ReadRowChecked(const ado::RecordsetPtr& rs) { ReadRowBy("ReadRowChecked", rs); }

 protected:
  explicit ItemRecord(const core::EntityTable& table) : EntityObject(table) {}
};

class cItem final : public ItemRecord {
 public:
  cItem();
};

// What cItems and cLogLinks share: everything but their procedures.
class ItemList : public core::EntityCollection {
 public:
  // The items of a site-plan type code, each with its selection value (the
  // procedure's parameter created as adVarChar of the text's length).
  // Failures report as "Items.LoadChecked".
  void LoadChecked(const Text& SitePlanType) { RunLoader("LoadChecked", {Variant(SitePlanType)}); }
  // The items named exactly Item (every item for ""); no handler.
  void LoadByItem(const Text& Item);
  // The items of a site-plan type code; no handler.
  void LoadBySitePlanType(const Text& SitePlanType) {
    RunLoader("LoadBySitePlanType", {Variant(SitePlanType)});
  }
  // The search as "<xml>...</xml>" (the list is left empty): items whose
  // name contains Item (its wildcards keep their meaning), only active ones
  // unless IncludeInactive is other than "" and "0". No handler.
  Text LoadBySearchCriteria(const Text& Item = "", const Text& IncludeInactive = "");
  // The row loop of LoadChecked: one new cItem per row, read by
  // ReadRowChecked. Errors are skipped.
  void ReadRowsChecked() { ReadRowsWith("ReadRowChecked"); }

 protected:
  explicit ItemList(const core::CollectionTable& table) : EntityCollection(table) {}
};

class cItems final : public ItemList {
 public:
  cItems();
};

// The tables of the two item families: the item columns with the load, save
// and delete procedures "<prefix>Item<Verb>" under the labels "Item.<Verb>",
// and the item lists over "<prefix>Items<Verb>" under "Items.<Verb>".
core::EntitySpec ItemSpec(std::string class_name, const std::string& prefix);
core::CollectionSpec ItemListSpec(std::string class_name, const std::string& prefix);
std::vector<core::ExtraMember> ItemListMembers();

// The SQL text of the exact lookup and of the search. The caller's text
// enters them only inside a quoted literal with every quote doubled.
Text ItemLookupSql(const Text& Item);
Text ItemSearchSql(const Text& Item, const Text& IncludeInactive);

}  // namespace zv::siteplans
