// The entity contract: one record of one table, described once by an
// EntitySpec (its column descriptors, procedures and labels), from which the
// shared implementation here derives every contract member: Setup, the column
// properties with their NullFlags, FormatDate<Column>, ReadRow,
// AddParameters, Load, Save, Delete, ConnKey, ConnString, the ObjectControl
// members, and the dispatch table in the class's order.
//
// A class adds only what it does beyond the contract, as ExtraMembers next to
// its table (see core/README.md). An entity object is used by one thread at a
// time; its table is shared read-only by every instance.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/business_object.h"
#include "core/classes.h"
#include "core/columns.h"

namespace zv::core {

// A child getter o<Children>: creates the collection by ProgID, passes the
// entity's ConnKey and calls `loader` with the value of `key_column` (the
// entity's key when empty).
struct ChildSpec {
  std::string getter{};
  std::string collection_class{};  // "cPropertys"
  std::string loader{};            // "LoadByfkClientID"
  std::string key_column{};
  std::string after{};  // place in the dispatch order; "" for the default place
};

struct EntitySpec {
  std::string class_name{};       // "cClient"
  std::vector<Column> columns{};  // in the class's property (dispatch) order
  // ReadRow's and AddParameters' order, by property name, when it is not the
  // table's (every column of the table that is read or sent must be named).
  std::vector<std::string> read_order{};
  std::vector<std::string> parameter_order{};
  // What Setup gives a text date ("False" in some classes, "" in others).
  Text text_date_setup = "False";
  // The procedures; "" for "Q5_<Entity>Load", "Q5_<Entity>Save", "Q5_<Entity>Delete".
  std::string load_procedure{};
  std::string save_procedure{};
  std::string delete_procedure{};
  // The error labels; "" for "<Entity>.Load", "<Entity>.DoSave", "<Entity>.Delete".
  std::string load_label{};
  std::string save_label{};
  std::string delete_label{};
  // Contract members the class does not have ("Delete", "Save", ...).
  std::vector<std::string> without{};
  // Keep the command of an operation until the next one or deactivation.
  bool keeps_command = false;
  std::vector<ChildSpec> children{};
  // The procedures the class's own members call.
  std::vector<ProcedureUse> own_procedures{};
};

// The runtime form of an EntitySpec, shared by every instance of the class.
class EntityTable {
 public:
  EntityTable(EntitySpec spec, std::vector<ExtraMember> extras, com::ClassFactory* factory);
  EntityTable(const EntityTable&) = delete;
  EntityTable& operator=(const EntityTable&) = delete;

  const EntitySpec& spec() const noexcept { return spec_; }
  const std::string& entity() const noexcept { return entity_; }
  const com::ClassInfo& info() const noexcept { return info_; }
  const std::vector<Column>& columns() const noexcept { return spec_.columns; }
  // The column of a property name (case-insensitive); error 438 when none.
  std::size_t IndexOf(std::string_view property) const;
  // For each column, the index of its field in rs, or -1 (not read, or missing).
  std::vector<int> ResolveFields(ado::Recordset& rs) const;
  std::vector<ProcedureUse> ProcedureUses() const;
  std::vector<Text> ReadFields() const;

  const std::string& load_procedure() const noexcept { return load_procedure_; }
  const std::string& save_procedure() const noexcept { return save_procedure_; }
  const std::string& delete_procedure() const noexcept { return delete_procedure_; }
  const std::string& load_label() const noexcept { return load_label_; }
  const std::string& save_label() const noexcept { return save_label_; }
  const std::string& delete_label() const noexcept { return delete_label_; }
  const std::vector<std::size_t>& read_order() const noexcept { return read_order_; }
  // The columns that ReadRow copies, in read order, with how: what the row
  // loop needs of each column without going back to its descriptor.
  struct ReadStep {
    std::size_t column;
    ReadMode mode;
    ColumnType type;
  };
  const std::vector<ReadStep>& read_steps() const noexcept { return read_steps_; }
  const std::vector<std::size_t>& parameter_order() const noexcept { return parameter_order_; }
  const std::vector<Text>& parameter_names() const noexcept { return parameter_names_; }
  std::size_t key_column() const noexcept { return key_column_; }
  // What Setup leaves in each column and flag, and what a column that Setup
  // leaves alone holds at creation: built once, copied into every new object.
  const std::vector<Variant>& setup_values() const noexcept { return setup_values_; }
  const std::vector<char>& setup_flags() const noexcept { return setup_flags_; }

 private:
  std::vector<std::size_t> Order(const std::vector<std::string>& names) const;
  com::ClassInfo BuildInfo(const std::vector<ExtraMember>& extras) const;

  EntitySpec spec_;
  std::string entity_;
  std::unordered_map<std::string, std::size_t> by_name_;  // lower-cased
  std::vector<std::size_t> read_order_, parameter_order_;
  std::vector<ReadStep> read_steps_;
  std::vector<Text> parameter_names_;  // by column
  std::size_t key_column_ = 0;
  std::vector<Variant> setup_values_;
  std::vector<char> setup_flags_;
  std::string load_procedure_, save_procedure_, delete_procedure_;
  std::string load_label_, save_label_, delete_label_;
  com::ClassInfo info_;
};

// The declaration of one entity class T (T derives from EntityObject and is
// default-constructible): its table, its hand-written members and its factory,
// registered under "Ziveviza.<class>".
template <class T>
class EntityClass final : public EntityTable {
 public:
  EntityClass(EntitySpec spec, std::vector<ExtraMember> extras = {})
      : EntityTable(std::move(spec), std::move(extras), &factory_) {}

 private:
  com::DefaultFactory<T> factory_;
};

class EntityObject : public BusinessObject {
 public:
  // Every column to its default, every NullFlag true (except the columns that
  // Setup leaves alone), then setupDone.
  void Setup();
  // Assigns the save parameters by name on cmd (the procedure's declaration
  // decides which exist): an unknown name fails with the data layer's error.
  void AddParameters(ado::Command& cmd);
  // Deletes the record of pKey, or of the object's own key for 0; fields stay.
  void Delete(std::int32_t pKey = 0);
  // Reads the record of pKey; no row copies nothing and raises nothing.
  void Load(std::int32_t pKey);
  // Saves and answers the key the procedure returns; with ReturnRecordset the
  // record is reloaded, else only the key is stored.
  std::int32_t Save(bool ReturnRecordset = true);
  // Copies the current row into the fields, skipping whatever cannot be read.
  void ReadRow(const ado::RecordsetPtr& rs);
  // The same with the fields already resolved by ResolveFields (the row loop
  // of a collection resolves them once per recordset).
  void ReadRow(ado::Recordset& rs, std::span<const int> fields);

  void ObjectControl_Activate() override;

  // Column access by property name, as the property get and put do it.
  const Variant& Value(std::string_view property) const {
    return values_[table_.IndexOf(property)];
  }
  void Put(std::string_view property, const Variant& value) {
    PutColumn(table_.IndexOf(property), value);
  }
  bool NullFlag(std::string_view property) const;
  void PutNullFlag(std::string_view property, bool flag);
  Text FormatDate(std::string_view property) const {
    return FormatDateAt(table_.IndexOf(property));
  }
  std::int32_t Key() const { return values_[table_.key_column()].as<std::int32_t>(); }
  bool setup_done() const noexcept { return setupDone_; }

  const EntityTable& table() const noexcept { return table_; }
  const com::ClassInfo& GetClassInfo() const override { return table_.info(); }

  // The contract's members, for EntityTable's member table.
  static std::vector<com::Member> ColumnMembers(const EntityTable& table);
  static std::vector<com::Member> ContractMembers(const EntityTable& table);
  static ExtraMember ChildGetter(const ChildSpec& child);

 protected:
  explicit EntityObject(const EntityTable& table);

  // The text of a text column, for a class's own members.
  const Text& TextOf(std::string_view property) const { return Value(property).as<Text>(); }
  // Runs a child getter: a new collection in the getter's slot, loaded.
  ObjectPtr LoadChild(const ChildSpec& child);
  // Executes the command field and reads its result as a save does: all values
  // joined, converted to a 32-bit integer (halves to even). No row, an empty
  // value or one that is no 32-bit number fails.
  std::int32_t ExecuteForKey();
  // The internal key setter: stores a new key in the key column.
  void StoreKey(std::int32_t key) { values_[table_.key_column()] = Variant(key); }

 private:
  void PutColumn(std::size_t i, const Variant& value);
  void PutNullFlagAt(std::size_t i, bool flag);
  Text FormatDateAt(std::size_t i) const;
  void ReadColumn(const EntityTable::ReadStep& step, ado::Fields& fields, int index);

  const EntityTable& table_;
  bool setupDone_ = false;
  std::vector<char> flags_;
  std::vector<Variant> values_;
  std::unordered_map<std::string, ObjectPtr> children_;
};

// The value of `v` as a column of `type` holds it (conversion errors 13, 6, 94).
Variant CoerceTo(ColumnType type, const Variant& v);

}  // namespace zv::core
