/*
 * Builds the tables behind cItem and cItems and the SQL text of their two direct queries. ItemSpec
 * and ItemListSpec take a class name and a procedure prefix, so log_link.cpp can build its own
 * classes from them. The query builders take no prefix and read the Item table for both families.
 * Loads by procedure run through named loaders, while LoadByItem and LoadBySearchCriteria send the
 * text built here.
 */
#include "siteplans/item.h"

#include "core/modtavrin.h"

namespace zv::siteplans {
namespace {

using core::ExtraMember;
using core::Method;
namespace col = core::col;

const core::EntityClass<cItem> kItem{ItemSpec("cItem", "Q5_")};
const core::CollectionClass<cItems> kItems{ItemListSpec("cItems", "Q5_"), ItemListMembers()};

}  // namespace

// The prefix changes only the procedure names: "Q5_" gives Q5_ItemLoad, "Zv_" gives Zv_ItemLoad.
// The function reads neither kItem nor kItems, so the static tables of another file can be built
// from it whichever file is initialised first.
core::EntitySpec ItemSpec(std::string class_name, const std::string& prefix) {
  return {
      .class_name = std::move(class_name),
      .columns =
          {
              col::Key("pkItemID"),
              col::String("Item"),
              col::Long("LinkWidth"),
              col::Long("LinkHeight"),
              col::Boolean("IsActive"),
              col::TextDate("DateActiveChanged").WithFormatDate(),
              col::TextDate("DateCreated").WithFormatDate().NotSent(),
              // Only the rows of the checked list carry it (ReadRowChecked).
              col::String("SelectValue").NotRead().NotSent(),
          },
      .text_date_setup = "",
      .load_procedure = prefix + "ItemLoad",
      .save_procedure = prefix + "ItemSave",
      .delete_procedure = prefix + "ItemDelete",
      .load_label = "Item.Load",
      .save_label = "Item.DoSave",
      .delete_label = "Item.Delete",
      // The rows of the checked list carry the selection value too.
      .readers = {{"ReadRowChecked",
                   {"pkItemID", "Item", "LinkWidth", "LinkHeight", "IsActive", "DateActiveChanged",
                    "DateCreated", "SelectValue"}}},
  };
}

// Loader and reader names are plain strings that ItemList passes to RunLoader and ReadRowsWith, so
// a rename must be made in both places.
core::CollectionSpec ItemListSpec(std::string class_name, const std::string& prefix) {
  return {
      .class_name = std::move(class_name),
      .item_class = "cItem",
      .loaders = {core::loader::Load().Procedure(prefix + "ItemsLoad").Label("Items.Load"),
                  // The type code goes as a parameter the loader makes itself.
                  core::loader::By("LoadChecked", {{"@SitePlanType", core::ColumnType::Text, true}})
                      .Procedure(prefix + "ItemsLoadChecked")
                      .Label("Items.LoadChecked")
                      .Reader("ReadRowChecked"),
                  core::loader::By("LoadBySitePlanType",
                                   {{"@SitePlanType", core::ColumnType::Text}})
                      .Procedure(prefix + "ItemsLoadBySitePlanType")
                      .After("LoadByItem")},
      .row_loops = {{"ReadRowsChecked", "ReadRowChecked"}},
  };
}

// Late-bound forms of the two text queries. The search takes two optional arguments and returns
// its XML; LoadByItem requires its argument and returns an empty Variant, since its result is the
// filled list.
std::vector<ExtraMember> ItemListMembers() {
  return {
      Method<ItemList>("LoadBySearchCriteria",
                       [](ItemList& c, std::span<Variant> args) {
                         return Variant(c.LoadBySearchCriteria(core::OptionalText(args, 0),
                                                               core::OptionalText(args, 1)));
                       }),
      Method<ItemList>("LoadByItem",
                       [](ItemList& c, std::span<Variant> args) {
                         c.LoadByItem(automation::ToText(core::RequiredArg(args, 0)));
                         return Variant();
                       }),
  };
}

cItem::cItem() : ItemRecord(kItem) {}

cItems::cItems() : ItemList(kItems) {}

void ItemList::LoadByItem(const Text& Item) {
  RunLoad("", [&] { PrepareCommand(ItemLookupSql(Item), ado::adCmdText); });
}

Text ItemList::LoadBySearchCriteria(const Text& Item, const Text& IncludeInactive) {
  return XmlSearch(ado::adCmdText, [&] { return ItemSearchSql(Item, IncludeInactive); });
}

// An empty name leaves out the WHERE clause and selects every row; O'Hara becomes WHERE Item =
// 'O''Hara'. NOCOUNT keeps row-count messages from reaching ADO ahead of the rows.
Text ItemLookupSql(const Text& Item) {
  Text sql = "SET NOCOUNT ON; SELECT * FROM Item ";
  if (!Item.empty()) sql += "WHERE Item = '" + core::DoubleQuotes(Item) + "' ";
  return sql + ";SET NOCOUNT OFF;";
}

Text ItemSearchSql(const Text& Item, const Text& IncludeInactive) {
  Text sql =
      "SET NOCOUNT ON; SELECT DISTINCT pkItemID, Item, LinkWidth, LinkHeight, case when IsActive "
      "= 1 then 'active' else 'inactive' end as Status FROM Item WHERE ";
  bool condition = false;
  // Any text other than these two, even "False", lets inactive items in.
  if (IncludeInactive.empty() || IncludeInactive == "0") {
    sql += "IsActive = 1 ";
    condition = true;
  }
  if (!Item.empty()) {
    // With "sign" and the default flag the clause reads WHERE IsActive = 1 AND Item like '%sign%'.
    if (condition) sql += "AND ";
    sql += "Item like '%" + core::DoubleQuotes(Item) + "%' ";
    condition = true;
  }
  // Reached with an empty name and, say, IncludeInactive "1"; a WHERE with nothing after it would
  // be a syntax error.
  if (!condition) sql.resize(sql.size() - 6);  // the "WHERE " again
  return sql + " FOR XML AUTO; SET NOCOUNT OFF";
}

}  // namespace zv::siteplans
