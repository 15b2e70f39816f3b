// The entity contract: one record of one table, described once by an
// EntitySpec (its column descriptors, procedures and labels), from which the
// shared implementation here derives every contract member: Setup, the column
// properties with their NullFlags, FormatDate<Column>, ReadRow and the class's
// other row readers, AddParameters, Load and the class's other one-row loads,
// Save, Delete and the class's other key commands, ConnKey, ConnString, the
// ObjectControl members, and the dispatch table in the class's order.
//
// A class that departs from the contract says so in its spec: per column
// (what Setup does to it, how a put treats its flag, how it is read and sent,
// how its flag and FormatDate getter are spelt), by naming readers, loads and
// key commands, by removing or moving generated members, and by giving a
// contract member extra steps (EntitySteps). It writes by hand only what it
// does beyond that, as ExtraMembers next to its table (see core/README.md).
//
// An entity object is used by one thread at a time; its table is shared
// read-only by every instance. One activated in an activity takes work only on
// that activity's thread while the activity lasts: every member of its table
// and the typed members below that stand for them refuse it elsewhere or
// later, before anything runs (see core/business_object.h); the internal key
// setter and the accessors of the table and of setupDone do not check.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/business_object.h"
#include "core/classes.h"
#include "core/columns.h"

namespace zv::core {

class EntityObject;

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

// A row reader beside ReadRow: the columns it takes, by property name, in
// order. Each column is read as its descriptor says (a column that ReadRow
// does not read is read plain); without null tests every column is read
// plain and no flag is touched. The member `name(rs)` follows ReadRow (and
// the readers before it) in the dispatch order.
struct ReaderSpec {
  std::string name{};  // "ReadRowProperty"
  std::vector<std::string> columns{};
  bool null_tests = true;
};

// A one-row load beside Load: `name(key)` runs `procedure` with the created
// Long parameter `parameter`, reads the row with `reader` ("" for ReadRow) and
// reports failures under `label`. It follows Load (and the loads before it)
// in the dispatch order.
struct LoadSpec {
  std::string name{};  // "LoadHighlight"
  std::string procedure{};
  std::string parameter = "@Key";
  std::string reader{};
  std::string label{};
};

// What a key command (Delete and its kind) does with its argument.
enum class KeyArg {
  ZeroForOwn,  // optional, 0 when left out; 0 stands for the record's own key
  AsGiven,     // required, and passed as given, 0 included
};

// A command beside Delete that runs `procedure` with the created Long
// parameter "@Key", reading no result; the fields stay. With ZeroForOwn a
// key of 0 stands for the value of `zero_column` (the record's key when "").
// It follows Delete (and the commands before it) in the dispatch order.
struct KeyCommand {
  std::string name{};  // "ClearImage"
  std::string procedure{};
  std::string label{};
  KeyArg arg = KeyArg::ZeroForOwn;
  std::string zero_column{};
};

// Steps a class adds to contract members, each run at a fixed point of the
// shared implementation (a step that is not set costs one test):
// - before_parameters: before AddParameters sends the columns (and so in Save);
// - after_load: at the end of Load, with the key asked for and whether a row
//   was read;
// - before_put: in a column's property put, before the value is stored; the
//   step may change the value, and the late-bound put then writes the changed
//   value back into the caller's argument;
// - after_put: in a column's property put, after the value and flag are stored.
struct EntitySteps {
  std::function<void(EntityObject&, ado::Command&)> before_parameters{};
  std::function<void(EntityObject&, std::int32_t key, bool row_read)> after_load{};
  std::function<void(EntityObject&, const Column&, Variant& value)> before_put{};
  std::function<void(EntityObject&, const Column&)> after_put{};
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
  KeyArg delete_arg = KeyArg::ZeroForOwn;
  std::vector<ReaderSpec> readers{};
  std::vector<LoadSpec> loads{};
  std::vector<KeyCommand> commands{};
  EntitySteps steps{};
  // Generated members the class does not have: contract members ("Delete",
  // "Save", ...) and column members (MemberRef::Get("SitePlanType"),
  // "ClientVendorID_Null"). The class's own members are not affected.
  std::vector<MemberRef> without{};
  // Generated members that stand elsewhere than the contract puts them.
  std::vector<MemberMove> moves{};
  // Keep the command of an operation until the next one or deactivation.
  bool keeps_command = false;
  std::vector<ChildSpec> children{};
  // The procedures the class's own members call.
  std::vector<ProcedureUse> own_procedures{};
};

// The most columns a table may have, and an object's NullFlags, one bit per
// column, held in the object itself.
inline constexpr std::size_t kMaxColumns = 128;
class NullFlags {
 public:
  bool operator[](std::size_t i) const noexcept { return (words_[i >> 6] >> (i & 63)) & 1u; }
  // (Always inline: a row reader sets one for each column of every row.)
  [[gnu::always_inline]] void Set(std::size_t i, bool flag) noexcept {
    const std::uint64_t bit = std::uint64_t{1} << (i & 63);
    words_[i >> 6] = flag ? (words_[i >> 6] | bit) : (words_[i >> 6] & ~bit);
  }

 private:
  std::uint64_t words_[kMaxColumns / 64] = {};
};

// The runtime form of an EntitySpec, shared by every instance of the class.
class EntityTable {
 public:
  EntityTable(EntitySpec spec, std::vector<ExtraMember> extras, com::ClassFactory* factory);
  EntityTable(const EntityTable&) = delete;
  EntityTable& operator=(const EntityTable&) = delete;

  const EntitySpec& spec() const noexcept { return spec_; }
  const EntitySteps& steps() const noexcept { return spec_.steps; }
  const std::string& entity() const noexcept { return entity_; }
  const com::ClassInfo& info() const noexcept { return info_; }
  const std::vector<Column>& columns() const noexcept { return spec_.columns; }
  // The column of a property name (case-insensitive); error 438 when none.
  std::size_t IndexOf(std::string_view property) const;

  // One column as a reader copies it: what the row loop needs of it without
  // going back to its descriptor.
  struct ReadStep {
    std::size_t column;
    ReadMode mode;
    ColumnType type;
  };
  struct Reader {
    std::string name;
    std::vector<ReadStep> steps;
  };
  // The row readers, ReadRow first (index 0).
  const std::vector<Reader>& readers() const noexcept { return readers_; }
  // The index of a reader by name (case-insensitive; "" for ReadRow), or -1.
  int FindReader(std::string_view name) const noexcept;
  // The same; error 438 when the class has no such reader.
  std::size_t ReaderIndex(std::string_view name) const;
  // For each step of the reader, the index of its field in rs, or -1: kept
  // per thread under the result layout of rs (the same for every recordset of
  // one prepared statement), so that a load looks its fields up by name once,
  // not on every call. The view lasts until the thread's next call.
  std::span<const int> CachedFields(ado::Recordset& rs, std::size_t reader = 0) const;
  // The field names a reader takes ("" for ReadRow's).
  std::vector<Text> ReadFields(std::string_view reader = "") const;
  std::vector<ProcedureUse> ProcedureUses() const;

  const std::string& load_procedure() const noexcept { return load_procedure_; }
  const std::string& save_procedure() const noexcept { return save_procedure_; }
  const std::string& delete_procedure() const noexcept { return delete_procedure_; }
  const std::string& load_label() const noexcept { return load_label_; }
  const std::string& save_label() const noexcept { return save_label_; }
  const std::string& delete_label() const noexcept { return delete_label_; }
  // Load and Delete as the class's loads and key commands have them.
  const LoadSpec& load() const noexcept { return loads_.front(); }
  const KeyCommand& delete_command() const noexcept { return commands_.front(); }
  const LoadSpec& FindLoad(std::string_view name) const;
  // The reader index of one of the loads of this table.
  std::size_t LoadReader(const LoadSpec& load) const;
  const KeyCommand& FindCommand(std::string_view name) const;
  const std::vector<std::size_t>& parameter_order() const noexcept { return parameter_order_; }
  const std::vector<Text>& parameter_names() const noexcept { return parameter_names_; }
  // For each column, the position of its parameter name in a procedure's
  // declaration (-1 where the procedure declares no such name): worked out
  // once per declaration (which every connection reading the same text
  // shares), kept for the few declarations used last.
  std::shared_ptr<const std::vector<std::int32_t>> ParameterPositions(
      const std::shared_ptr<const sqlserver::Procedure>& declared) const;
  std::size_t key_column() const noexcept { return key_column_; }
  // What a new object holds in each column and flag (Setup's values, and the
  // kind's zero where Setup keeps a column): built once, copied into every
  // new object.
  const std::vector<Variant>& setup_values() const noexcept { return setup_values_; }
  const NullFlags& setup_flags() const noexcept { return setup_flags_; }
  // The columns whose value Setup resets, and the flags it sets with the value.
  const std::vector<std::size_t>& setup_value_columns() const noexcept { return setup_columns_; }
  const std::vector<std::size_t>& setup_flag_columns() const noexcept {
    return setup_flag_columns_;
  }

 private:
  // CachedFields worked out anew.
  std::vector<int> ResolveFields(ado::Recordset& rs, std::size_t reader) const;
  std::vector<std::size_t> Order(const std::vector<std::string>& names) const;
  Reader MakeReader(std::string name, const std::vector<std::size_t>& columns,
                    bool null_tests) const;
  com::ClassInfo BuildInfo(const std::vector<ExtraMember>& extras) const;
  bool Has(std::string_view member) const;

  EntitySpec spec_;
  std::string entity_;
  std::unordered_map<std::string, std::size_t> by_name_;  // lower-cased
  std::vector<Reader> readers_;
  std::vector<LoadSpec> loads_;  // Load first
  std::vector<std::size_t> load_readers_;
  std::vector<KeyCommand> commands_;  // Delete first
  std::vector<std::size_t> parameter_order_;
  std::vector<Text> parameter_names_;  // by column
  std::size_t key_column_ = 0;
  std::vector<Variant> setup_values_;
  NullFlags setup_flags_;
  std::vector<std::size_t> setup_columns_, setup_flag_columns_;
  std::string load_procedure_, save_procedure_, delete_procedure_;
  std::string load_label_, save_label_, delete_label_;
  com::ClassInfo info_;
  struct Positions {
    std::shared_ptr<const sqlserver::Procedure> declared;  // kept, so never another's
    std::vector<std::int32_t> position;
  };
  mutable std::mutex positions_mutex_;
  // The most recently used first.
  mutable std::array<std::shared_ptr<const Positions>, 4> positions_;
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
  // Every column to its default and every NullFlag true, except where the
  // table says otherwise (columns and flags Setup keeps, flags it clears),
  // then setupDone.
  void Setup() {
    RequireEntry();
    SetupValues();
  }
  // Assigns the save parameters by name on cmd (the procedure's declaration
  // decides which exist), with the class's steps around: an unknown name
  // fails with the data layer's error.
  void AddParameters(ado::Command& cmd) {
    RequireEntry();
    SendParameters(cmd);
  }
  // Deletes the record of pKey (or, as the class's Delete has it, of the
  // object's own key for 0); fields stay.
  void Delete(std::int32_t pKey = 0);
  // Reads the record of pKey; no row copies nothing and raises nothing.
  void Load(std::int32_t pKey);
  // Saves and answers the key the procedure returns; with ReturnRecordset the
  // record is reloaded, else only the key is stored.
  std::int32_t Save(bool ReturnRecordset = true);
  // Copies the current row into the fields, skipping whatever cannot be read.
  // Null (a recordset of Nothing) copies nothing, after Setup when it is due.
  void ReadRow(const ado::RecordsetPtr& rs) { ReadRowBy(0, rs); }
  // The same through one of the class's readers (by index or name).
  void ReadRowBy(std::size_t reader, const ado::RecordsetPtr& rs) {
    RequireEntry();
    CopyRowFrom(reader, rs);
  }
  void ReadRowBy(std::string_view reader, const ado::RecordsetPtr& rs) {
    ReadRowBy(table_.ReaderIndex(reader), rs);
  }
  // The same with the fields already resolved by CachedFields for that
  // reader (the row loop of a collection resolves them once per recordset).
  void ReadRow(ado::Recordset& rs, std::span<const int> fields, std::size_t reader = 0) {
    RequireEntry();
    CopyRow(rs, fields, reader);
  }
  // Runs one of the class's loads or key commands by name.
  void LoadBy(std::string_view load, std::int32_t key);
  void RunKeyCommand(std::string_view command, std::int32_t pKey);

  void ObjectControl_Activate() override;

  // Column access by property name, as the property get and put do it (the
  // put with the class's put steps; PutByRef hands back the value a step
  // changed).
  const Variant& Value(std::string_view property) const {
    RequireEntry();
    return At(table_.IndexOf(property));
  }
  const Text& TextOf(std::string_view property) const { return Value(property).as<Text>(); }
  void Put(std::string_view property, const Variant& value);
  void PutByRef(std::string_view property, Variant& value);
  // A column's NullFlag, by its column's property name. The put is the
  // flag's property put: error 438 for a flag without one.
  bool NullFlag(std::string_view property) const;
  void PutNullFlag(std::string_view property, bool flag);
  Text FormatDate(std::string_view property) const {
    RequireEntry();
    return FormatDateAt(table_.IndexOf(property));
  }
  std::int32_t Key() const {
    RequireEntry();
    return KeyValue();
  }
  // The internal key setter, outside the dispatch interface: stores a new key
  // in the key column.
  void StoreKey(std::int32_t key) { At(table_.key_column()) = Variant(key); }
  bool setup_done() const noexcept { return setupDone_; }

  const EntityTable& table() const noexcept { return table_; }
  const com::ClassInfo& GetClassInfo() const override { return table_.info(); }

  // The contract's members, for EntityTable's member table.
  static std::vector<com::Member> ColumnMembers(const EntityTable& table);
  static std::vector<com::Member> ContractMembers(const EntityTable& table);
  static ExtraMember ChildGetter(const ChildSpec& child);

 protected:
  explicit EntityObject(const EntityTable& table);
  ~EntityObject() override;

  // Runs a child getter: a new collection in the getter's slot, loaded. The
  // entry is checked before the collection is made.
  ObjectPtr LoadChild(const ChildSpec& child);
  // Executes the command field and reads its result as a save does: all values
  // joined, converted to a 32-bit integer (halves to even). No row, an empty
  // value or one that is no 32-bit number fails.
  std::int32_t ExecuteForKey();

 private:
  // The row loop reads the rows into the items it has just made, on its own
  // thread, through the unchecked members below.
  friend class EntityCollection;

  // Setup, AddParameters, ReadRowBy and ReadRow without the entry check, for
  // the object's own operations and the row loop.
  void SetupValues();
  void SendParameters(ado::Command& cmd);
  void CopyRowFrom(std::size_t reader, const ado::RecordsetPtr& rs);
  void CopyRow(ado::Recordset& rs, std::span<const int> fields, std::size_t reader);
  std::int32_t KeyValue() const { return At(table_.key_column()).as<std::int32_t>(); }

  // Column i's value. A row leaves the stored date of a column shown as text
  // as the date (most rows of a list are never read); its general date is
  // made the first time anything reads or writes the column.
  const Variant& At(std::size_t i) const {
    if (unshown_dates_[i]) ShowDate(i);
    return values_[i];
  }
  Variant& At(std::size_t i) {
    if (unshown_dates_[i]) ShowDate(i);
    return values_[i];
  }
  void ShowDate(std::size_t i) const;
  void PutColumn(std::size_t i, const Variant& value);
  void PutProperty(std::size_t i, Variant& value);
  void PutNullFlagAt(std::size_t i, bool flag);
  Text FormatDateAt(std::size_t i) const;
  // One step of a row reader: field `index` of `fields`, whose stored value
  // and type the caller may already hold (row_value, type), else read here.
  void ReadColumn(const EntityTable::ReadStep& step, ado::Fields& fields, int index,
                  const sqlserver::StoredValue* row_value, ado::DataTypeEnum type);
  void RunLoad(const LoadSpec& load, std::int32_t key);
  void RunCommand(const KeyCommand& command, std::int32_t pKey);

  bool setupDone_ = false;
  const EntityTable& table_;
  NullFlags flags_;
  // One value per column of the table, in one block the object owns (the
  // table tells how many); read and written through At.
  Variant* values_;
  mutable NullFlags unshown_dates_;  // the text-date columns that hold a Date
  // The collections the getters made last, by getter; made on the first read
  // of a getter (most objects, the items of a list, never read one).
  std::unique_ptr<std::unordered_map<std::string, ObjectPtr>> children_;
};

// The value of `v` as a column of `type` holds it (conversion errors 13, 6, 94).
Variant CoerceTo(ColumnType type, const Variant& v);

}  // namespace zv::core
