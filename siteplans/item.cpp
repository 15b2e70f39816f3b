#include "siteplans/item.h"

#include "core/modtavrin.h"
#include "siteplans/site_record.h"

namespace zv::siteplans {
namespace {

using core::ExtraMember;
using core::Method;
namespace col = core::col;

ado::RecordsetPtr RecordsetArg(std::span<Variant> args) {
  auto rs = std::dynamic_pointer_cast<ado::Recordset>(com::ToObject(core::RequiredArg(args, 0)));
  if (!rs) throw automation::MakeError(automation::errors::kTypeMismatch);
  return rs;
}

std::vector<Text> CheckedFields() {
  std::vector<Text> fields = {"pkItemID",    "Item",       "LinkWidth",
                              "LinkHeight",  "IsActive",   "DateActiveChanged",
                              "DateCreated", "SelectValue"};
  return fields;
}

const core::EntityClass<cItem> kItem{ItemSpec("cItem", "Q5_"), ItemMembers()};
const core::CollectionClass<cItems> kItems{ItemListSpec("cItems", "Q5_"), ItemListMembers()};

}  // namespace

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
  };
}

std::vector<ExtraMember> ItemMembers() {
  return {Method<ItemRecord>("ReadRowChecked", [](ItemRecord& item, std::span<Variant> args) {
            item.ReadRowChecked(RecordsetArg(args));
            return Variant();
          }).After("ReadRow")};
}

core::CollectionSpec ItemListSpec(std::string class_name, const std::string& prefix) {
  return {
      .class_name = std::move(class_name),
      .item_class = "cItem",
      .loaders = {core::loader::Load().Procedure(prefix + "ItemsLoad").Label("Items.Load"),
                  core::loader::By("LoadBySitePlanType",
                                   {{"@SitePlanType", core::ColumnType::Text}})
                      .Procedure(prefix + "ItemsLoadBySitePlanType")
                      .After("LoadByItem")},
      .own_procedures = {{prefix + "ItemsLoadChecked", {"@SitePlanType"}, CheckedFields(), false}},
  };
}

std::vector<ExtraMember> ItemListMembers() {
  return {
      Method<ItemList>("LoadChecked",
                       [](ItemList& c, std::span<Variant> args) {
                         c.LoadChecked(automation::ToText(core::RequiredArg(args, 0)));
                         return Variant();
                       }),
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
      Method<ItemList>("ReadRowsChecked",
                       [](ItemList& c, std::span<Variant>) {
                         c.ReadRowsChecked();
                         return Variant();
                       })
          .After("ReadRows"),
  };
}

// ---------------------------------------------------------------------------
// The records

void ItemRecord::ReadRowChecked(const ado::RecordsetPtr& rs) {
  ReadRow(rs);
  if (!rs) return;
  core::resume_next([&] {
    if (rs->Eof()) return;
    const Variant& value = rs->Fields()["SelectValue"].Value();
    if (!value.IsNull()) Put("SelectValue", value);
  });
}

cItem::cItem() : ItemRecord(kItem) {}

// ---------------------------------------------------------------------------
// The lists

cItems::cItems() : ItemList(kItems, "Q5_") {}

void ItemList::LoadChecked(const Text& SitePlanType) {
  LoadThrough(
      [&] {
        Procedure(prefix_ + "ItemsLoadChecked");
        command_->Parameters().Append(
            command_->CreateParameter("@SitePlanType", ado::adVarChar, ado::adParamInput,
                                      CharacterCount(SitePlanType), Variant(SitePlanType)));
      },
      [&] { ReadRowsChecked(); }, "Items.LoadChecked");
}

void ItemList::LoadByItem(const Text& Item) {
  LoadThrough(
      [&] {
        const Text& connection = ConnString();
        command_ = std::make_shared<ado::Command>();
        command_->ActiveConnection(connection);
        command_->CommandType(ado::adCmdText);
        command_->CommandText(ItemLookupSql(Item));
      },
      [&] { ReadRows(); });
}

Text ItemList::LoadBySearchCriteria(const Text& Item, const Text& IncludeInactive) {
  return XmlSearch(ado::adCmdText, ItemSearchSql(Item, IncludeInactive));
}

void ItemList::ReadRowsChecked() {
  ReadRowsWith("ReadRowChecked", &ItemRecord::ReadRowChecked);
}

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
  if (IncludeInactive.empty() || IncludeInactive == "0") {
    sql += "IsActive = 1 ";
    condition = true;
  }
  if (!Item.empty()) {
    if (condition) sql += "AND ";
    sql += "Item like '%" + core::DoubleQuotes(Item) + "%' ";
    condition = true;
  }
  if (!condition) sql.resize(sql.size() - 6);  // the "WHERE " again
  return sql + " FOR XML AUTO; SET NOCOUNT OFF";
}

}  // namespace zv::siteplans
