#include "core/entity.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "platform/ado/provider.h"
#include "platform/automation/conversions.h"
#include "platform/com/server.h"
#include "platform/sqlserver/server.h"

namespace zv::core {
namespace {

using automation::Date;
using com::MemberKind;

// The names in by_name_ are stored and looked up through this, which makes property lookup
// case-blind. The cast to unsigned char is needed because std::tolower is undefined for negative
// char values.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The text that a date held as text shows for 1 January 1900 (date serial 2).
const Text& FirstOfJanuary1900Text() {
  // Formatted at the first call and kept for the life of the process.
  static const Text text = automation::FormatGeneralDate(Date{2.0});
  return text;
}

// What a column holds before Setup ever ran: an uninitialised field.
Variant InitialValue(ColumnType type) {
  // The Variant type matters as much as the value: ReadColumn copies a stored value directly only
  // when the field already holds the column's own type.
  switch (type) {
    case ColumnType::Long:
      return Variant(std::int32_t{0});
    case ColumnType::Integer:
      return Variant(std::int16_t{0});
    case ColumnType::Text:
    case ColumnType::TextDate:
      return Variant(Text());
    case ColumnType::Date:
      return Variant(Date{0.0});
    case ColumnType::Boolean:
      return Variant(false);
    case ColumnType::Currency:
      return Variant(automation::Currency{0});
  }
  return Variant();
}

// What Setup gives a column (a column Setup leaves alone keeps its initial value).
Variant SetupValueOf(const Column& c, const Text& text_date_setup) {
  // The order of the tests sets the precedence: leaving a column alone beats an explicit setup
  // value, which beats the shared text for text dates. The explicit value is coerced, so a Long 5
  // given for an Integer column is held as a 16-bit 5.
  if (c.setup_leaves_alone) return InitialValue(c.type);
  if (c.setup_value) return CoerceTo(c.type, *c.setup_value);
  if (c.type == ColumnType::TextDate) return Variant(text_date_setup);
  return InitialValue(c.type);
}

// Drops one leading lower-case c, so cInvoice gives Invoice and, by default, the procedure
// Q5_InvoiceLoad and the label Invoice.Load. A name that starts otherwise is used whole.
std::string Entity(const std::string& class_name) {
  return !class_name.empty() && class_name[0] == 'c' ? class_name.substr(1) : class_name;
}

std::string OrDefault(const std::string& given, const std::string& fallback) {
  return given.empty() ? fallback : given;
}

// The cast is unchecked, so the member handlers built below may be bound only to objects that
// derive from EntityObject.
EntityObject& Self(com::Object& o) {
  return static_cast<EntityObject&>(o);
}

// The recordset of a row reader's argument: null for Nothing (the reader then
// copies nothing), error 13 for any other object.
ado::RecordsetPtr ToRecordset(const Variant& v) {
  if (v.IsObject() && !v.as<ObjectPtr>()) return nullptr;
  auto rs = std::dynamic_pointer_cast<ado::Recordset>(com::ToObject(v));
  if (!rs) throw automation::MakeError(automation::errors::kTypeMismatch);
  return rs;
}

ado::CommandPtr ToCommand(const Variant& v) {
  // There is no early way out for Nothing as in ToRecordset, because the caller dereferences the
  // result at once.
  auto cmd = std::dynamic_pointer_cast<ado::Command>(com::ToObject(v));
  if (!cmd) throw automation::MakeError(automation::errors::kTypeMismatch);
  return cmd;
}

// The key argument of a key command: required when the command takes its key
// as given, else optional with 0.
std::int32_t KeyArgument(KeyArg arg, std::span<Variant> args) {
  // For a ZeroForOwn command the 0 of a left-out argument is what RunCommand later replaces with
  // the object's own key.
  return arg == KeyArg::AsGiven ? automation::ToLong(RequiredArg(args, 0))
                                : OptionalLong(args, 0, 0);
}

}  // namespace

// Brings a value to the type its column holds. A value already of that type comes back unchanged;
// a Long column given a 16-bit 7 gets a 32-bit 7. A conversion that fails raises its error from
// here, before the caller has stored anything.
Variant CoerceTo(ColumnType type, const Variant& v) {
  switch (type) {
    case ColumnType::Long:
      return v.holds<std::int32_t>() ? v : Variant(automation::ToLong(v));
    case ColumnType::Integer:
      return v.holds<std::int16_t>() ? v : Variant(automation::ToInteger(v));
    case ColumnType::Text:
      return v.holds<Text>() ? v : Variant(automation::ToText(v));
    case ColumnType::TextDate:
      // A date turns into general-date text here, so a text-date column holds text whichever of
      // the two forms it was given.
      if (v.holds<Date>()) return Variant(automation::FormatGeneralDate(v.as<Date>()));
      return v.holds<Text>() ? v : Variant(automation::ToText(v));
    case ColumnType::Date:
      return v.holds<Date>() ? v : Variant(automation::ToDate(v));
    case ColumnType::Boolean:
      return v.holds<bool>() ? v : Variant(automation::ToBoolean(v));
    case ColumnType::Currency:
      return v.holds<automation::Currency>() ? v : Variant(automation::ToCurrency(v));
  }
  return v;
}

// ---------------------------------------------------------------------------
// EntityTable

EntityTable::EntityTable(EntitySpec spec, std::vector<ExtraMember> extras,
                         com::ClassFactory* factory)
    : spec_(std::move(spec)),
      entity_(Entity(spec_.class_name)),
      load_procedure_(OrDefault(spec_.load_procedure, "Q5_" + entity_ + "Load")),
      save_procedure_(OrDefault(spec_.save_procedure, "Q5_" + entity_ + "Save")),
      delete_procedure_(OrDefault(spec_.delete_procedure, "Q5_" + entity_ + "Delete")),
      load_label_(OrDefault(spec_.load_label, entity_ + ".Load")),
      save_label_(OrDefault(spec_.save_label, entity_ + ".DoSave")),
      delete_label_(OrDefault(spec_.delete_label, entity_ + ".Delete")),
      info_("", "", {}) {
  // The steps of this body depend on each other: by_name_ must be full before Order or IndexOf
  // runs, the readers must exist before the loads look them up, and BuildInfo comes near the end
  // because it reads all of these.
  const std::vector<Column>& columns = spec_.columns;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    // emplace keeps the first entry, so of two properties that differ only in case the earlier one
    // answers to the name.
    by_name_.emplace(Lower(columns[i].property), i);
    parameter_names_.push_back(columns[i].parameter_name());
    // If several columns are marked as key, the last one wins.
    if (columns[i].key) key_column_ = i;
  }
  // Stops an oversized spec before the flags below are set by column index.
  if (columns.size() > kMaxColumns)
    throw std::logic_error("the table " + entity_ + " has more columns than an object holds");
  setup_values_.resize(columns.size());
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const Column& c = columns[i];
    // The image covers every column, including those that Setup leaves alone, because a new object
    // is copied from it whole. Setup on an existing object restores only the columns listed in
    // setup_columns_.
    setup_values_[i] = SetupValueOf(c, spec_.text_date_setup);
    if (!c.setup_leaves_alone) setup_columns_.push_back(i);
    if (!c.nullable) continue;
    // A flag that Setup keeps is false on a new object.
    setup_flags_.Set(i, c.setup_flag == SetupFlag::True);
    // A kept flag stays out of this list, so a later Setup does not touch it, while a new object
    // still starts from the image above.
    if (c.setup_flag != SetupFlag::Kept) setup_flag_columns_.push_back(i);
  }

  std::vector<std::size_t> read;
  // The default reader leaves out columns marked NotRead. The spec's own readers below have no
  // such filter: naming a column there is enough to have it read.
  for (std::size_t i : Order(spec_.read_order)) {
    if (columns[i].read_mode() != ReadMode::NotRead) read.push_back(i);
  }
  // ReadRow must be the first reader, since FindReader answers an empty name with index 0.
  readers_.push_back(MakeReader("ReadRow", read, true));
  for (const ReaderSpec& r : spec_.readers) {
    std::vector<std::size_t> taken;
    // An unknown column name raises an error here, at construction, and not at the first row.
    for (const std::string& name : r.columns) taken.push_back(IndexOf(name));
    readers_.push_back(MakeReader(r.name, taken, r.null_tests));
  }

  // The built-in Load goes in ahead of the spec's loads, so a search by name meets it first. The
  // same holds for Delete among the commands.
  loads_.push_back({"Load", load_procedure_, "@Key", "", load_label_});
  loads_.insert(loads_.end(), spec_.loads.begin(), spec_.loads.end());
  commands_.push_back({"Delete", delete_procedure_, delete_label_, spec_.delete_arg, ""});
  commands_.insert(commands_.end(), spec_.commands.begin(), spec_.commands.end());
  // Runs parallel to loads_ and is filled once that list is complete, because LoadReader uses a
  // load's place in loads_ as the index. A load without a reader name gets ReadRow.
  for (const LoadSpec& l : loads_) load_readers_.push_back(ReaderIndex(l.reader));

  parameter_order_ = Order(spec_.parameter_order);
  for (const ChildSpec& child : spec_.children) extras.push_back(EntityObject::ChildGetter(child));
  info_ = BuildInfo(extras);
  // The callbacks capture this, so the table must stay at its address for as long as the
  // registration can be used.
  RegisterClass({spec_.class_name, factory, [this] { return ProcedureUses(); },
                 [this] { return ReadFields(); },
                 [this](std::string_view reader) { return ReadFields(reader); }});
}

// An empty list means all columns in declared order. A list that is given is complete: with
// columns A, B, C and names B, A the result is 1, 0 and C does not take part.
std::vector<std::size_t> EntityTable::Order(const std::vector<std::string>& names) const {
  std::vector<std::size_t> order;
  if (names.empty()) {
    for (std::size_t i = 0; i < spec_.columns.size(); ++i) order.push_back(i);
  } else {
    for (const std::string& name : names) order.push_back(IndexOf(name));
  }
  return order;
}

EntityTable::Reader EntityTable::MakeReader(std::string name,
                                            const std::vector<std::size_t>& columns,
                                            bool null_tests) const {
  // Each step carries its mode and type, so ReadColumn can decide how to copy a value without
  // going back to the column description.
  Reader reader{std::move(name), {}};
  for (std::size_t i : columns) {
    const Column& c = spec_.columns[i];
    // A column named by a reader is read, plain unless it has a null test.
    ReadMode mode =
        c.read_mode() == ReadMode::NullTest && null_tests ? ReadMode::NullTest : ReadMode::Plain;
    reader.steps.push_back({i, mode, c.type});
  }
  return reader;
}

// The error carries the name as the caller wrote it, not the lower-cased form used for the search.
std::size_t EntityTable::IndexOf(std::string_view property) const {
  auto found = by_name_.find(Lower(property));
  if (found == by_name_.end()) {
    throw automation::MakeError(automation::errors::kObjectDoesNotSupport, property);
  }
  return found->second;
}

// Returns -1 for an unknown name so that ReadFields can answer with an empty list; ReaderIndex
// turns the same result into an error.
int EntityTable::FindReader(std::string_view name) const noexcept {
  if (name.empty()) return 0;
  for (std::size_t r = 0; r < readers_.size(); ++r) {
    if (automation::EqualsNoCase(readers_[r].name, name)) return static_cast<int>(r);
  }
  return -1;
}

std::size_t EntityTable::ReaderIndex(std::string_view name) const {
  int r = FindReader(name);
  if (r < 0) throw automation::MakeError(automation::errors::kObjectDoesNotSupport, name);
  return static_cast<std::size_t>(r);
}

// Returns a reference into loads_, not a copy. LoadReader and RunLoad both depend on the address
// to tell which load it is.
const LoadSpec& EntityTable::FindLoad(std::string_view name) const {
  for (const LoadSpec& l : loads_) {
    if (automation::EqualsNoCase(l.name, name)) return l;
  }
  throw automation::MakeError(automation::errors::kObjectDoesNotSupport, name);
}

const KeyCommand& EntityTable::FindCommand(std::string_view name) const {
  for (const KeyCommand& c : commands_) {
    if (automation::EqualsNoCase(c.name, name)) return c;
  }
  throw automation::MakeError(automation::errors::kObjectDoesNotSupport, name);
}

std::size_t EntityTable::LoadReader(const LoadSpec& load) const {
  // The index is the distance from the start of loads_, so the argument must be an element of that
  // vector. A copy of a LoadSpec would give a meaningless index.
  return load_readers_[static_cast<std::size_t>(&load - loads_.data())];
}

std::vector<int> EntityTable::ResolveFields(ado::Recordset& rs, std::size_t reader) const {
  const std::vector<ReadStep>& steps = readers_[reader].steps;
  // Every entry starts at -1, the mark for a field not found. If a call below fails part way, the
  // remaining entries keep it and ReadColumn looks those fields up by name.
  std::vector<int> fields(steps.size(), -1);
  resume_next([&] {
    ado::Fields& f = rs.Fields();
    for (std::size_t k = 0; k < steps.size(); ++k) {
      fields[k] = f.IndexOf(spec_.columns[steps[k].column].field_name());
    }
  });
  return fields;
}

// The span points into a slot of this thread and holds good only until a later call on the same
// thread refills that slot. Use it at once, as ReadRowBy does, and do not store it.
std::span<const int> EntityTable::CachedFields(ado::Recordset& rs, std::size_t reader) const {
  std::uint64_t layout = 0;
  // A failure leaves the layout at 0, which never counts as a hit below.
  resume_next([&] { layout = rs.Fields().LayoutId(); });
  // A few slots per thread, chosen by reader and layout: each thread has its
  // own connections and so its own layouts, and a slot that another pair
  // takes over is worked out again.
  struct Slot {
    const Reader* reader = nullptr;
    std::uint64_t layout = 0;
    std::vector<int> fields;
  };
  static thread_local std::array<Slot, 64> slots;
  const Reader* r = &readers_[reader];
  // The multiplication spreads the layout id over the high bits and the shift folds them down
  // again; with 64 slots only the lowest six bits choose the slot.
  const std::size_t h = std::hash<const void*>()(r) ^ (layout * 0x9E3779B97F4A7C15ull);
  Slot& slot = slots[(h ^ (h >> 29)) % slots.size()];
  // Different pairs can fall on the same slot, so both the reader and the layout are compared in
  // full before the positions are trusted.
  if (layout == 0 || slot.reader != r || slot.layout != layout) {
    // The positions are replaced before the tags. If resolving throws, the slot still describes
    // its old pair correctly.
    slot.fields = ResolveFields(rs, reader);
    // A recordset without a layout (closed, or opened on rows of its own) is
    // not kept.
    slot.reader = layout == 0 ? nullptr : r;
    slot.layout = layout;
  }
  return slot.fields;
}

std::vector<Text> EntityTable::ReadFields(std::string_view reader) const {
  std::vector<Text> fields;
  int r = FindReader(reader);
  if (r < 0) return fields;
  for (const ReadStep& step : readers_[static_cast<std::size_t>(r)].steps) {
    fields.push_back(spec_.columns[step.column].field_name());
  }
  return fields;
}

// Builds a throwaway method member so that the spec's exclusions are matched by their own rule. A
// method the class excludes then drops out of ProcedureUses as well.
bool EntityTable::Has(std::string_view member) const {
  com::Member m{std::string(member), MemberKind::Method, kAutoDispid, {}};
  return std::none_of(spec_.without.begin(), spec_.without.end(),
                      [&m](const MemberRef& ref) { return ref.Matches(m); });
}

// Lists the calls that the operations below make, from the same loads, commands and parameter
// order that they use, so a change to how RunLoad, Save or RunCommand call a procedure must be
// repeated here.
std::vector<ProcedureUse> EntityTable::ProcedureUses() const {
  std::vector<ProcedureUse> uses;
  for (const LoadSpec& l : loads_) {
    if (Has(l.name)) uses.push_back({l.procedure, {l.parameter}, ReadFields(l.reader), false});
  }
  if (Has("Save")) {
    ProcedureUse save{save_procedure_, {}, {}, true};
    for (std::size_t i : parameter_order_) {
      // Only NotSent columns are left out. A parameter sent under a condition, such as
      // WhileFlagFalse, is listed although a given save may skip it.
      if (spec_.columns[i].param_mode() != ParamMode::NotSent) {
        save.parameters.push_back(parameter_names_[i]);
      }
    }
    uses.push_back(std::move(save));
  }
  for (const KeyCommand& c : commands_) {
    if (Has(c.name)) uses.push_back({c.procedure, {"@Key"}, {}, false});
  }
  uses.insert(uses.end(), spec_.own_procedures.begin(), spec_.own_procedures.end());
  return uses;
}

com::ClassInfo EntityTable::BuildInfo(const std::vector<ExtraMember>& extras) const {
  MemberTable table;
  // Columns, extras and contract members go in first, so the moves can refer to any of them; the
  // second pass over the extras runs after the moves.
  table.Add(EntityObject::ColumnMembers(*this), spec_.without);
  table.AddExtras(extras, true);
  table.Add(EntityObject::ContractMembers(*this), spec_.without);
  for (const MemberMove& move : spec_.moves) table.Move(move);
  table.AddExtras(extras, false);
  return com::ClassInfo(spec_.class_name, "_" + spec_.class_name, table.Finish());
}

// ---------------------------------------------------------------------------
// EntityObject: construction, Setup and the column properties

// Creation runs Setup; on a new object that is the table's setup image.
EntityObject::EntityObject(const EntityTable& table)
    : BusinessObject(table.spec().keeps_command),
      setupDone_(true),
      table_(table),
      flags_(table.setup_flags()),
      values_(static_cast<Variant*>(::operator new(sizeof(Variant) * table.columns().size()))) {
  // The value array is raw memory, so the Variants are built in place. If a copy throws,
  // uninitialized_copy destroys those already made and the handler only has to free the block,
  // since no destructor runs for a half-built object.
  const std::vector<Variant>& setup = table.setup_values();
  try {
    std::uninitialized_copy(setup.begin(), setup.end(), values_);
  } catch (...) {
    ::operator delete(values_);
    throw;
  }
}

EntityObject::~EntityObject() {
  // The Variants need explicit destruction before the block is freed. Their number comes from the
  // table, which must therefore outlive its objects.
  std::destroy_n(values_, table_.columns().size());
  ::operator delete(values_);
}

void EntityObject::SetupValues() {
  const std::vector<Variant>& values = table_.setup_values();
  for (std::size_t i : table_.setup_value_columns()) {
    unshown_dates_.Set(i, false);
    values_[i] = values[i];
  }
  const NullFlags& flags = table_.setup_flags();
  for (std::size_t i : table_.setup_flag_columns()) flags_.Set(i, flags[i]);
  setupDone_ = true;
}

// May be called only while the column's unshown mark is set, when a text column really holds a
// Date. It swaps in the text form, which is why a const method changes the stored value.
void EntityObject::ShowDate(std::size_t i) const {
  unshown_dates_.Set(i, false);
  values_[i] = automation::FormatGeneralDate(values_[i].as<Date>());
}

void EntityObject::PutColumn(std::size_t i, const Variant& value) {
  const Column& c = table_.columns()[i];
  // Coercion comes first, so a value that cannot be converted leaves both the column and its null
  // flag as they were.
  Variant v = CoerceTo(c.type, value);
  if (Variant& held = At(i); v != held) held = std::move(v);
  // Storing a value makes the column non-null unless the column asks to keep its flag.
  if (c.nullable && !c.put_keeps_flag) PutNullFlagAt(i, false);
}

// The hooks run around the store. before_put gets the value by reference and may change what is
// stored, or raise an error to stop the put; after_put runs once value and flag are in place.
void EntityObject::PutProperty(std::size_t i, Variant& value) {
  const EntitySteps& steps = table_.steps();
  const Column& c = table_.columns()[i];
  if (steps.before_put) steps.before_put(*this, c, value);
  PutColumn(i, value);
  if (steps.after_put) steps.after_put(*this, c);
}

void EntityObject::Put(std::string_view property, const Variant& value) {
  RequireEntry();
  Variant v = value;
  PutProperty(table_.IndexOf(property), v);
}

void EntityObject::PutByRef(std::string_view property, Variant& value) {
  RequireEntry();
  PutProperty(table_.IndexOf(property), value);
}

void EntityObject::PutNullFlagAt(std::size_t i, bool flag) {
  // This early return also ends the recursion: setting a flag calls PutColumn, which calls back
  // here with false while the flag is still false.
  if (flags_[i] == flag) return;
  if (flag) {
    // The value of an empty column; numbers, money and Booleans keep theirs.
    switch (table_.columns()[i].type) {
      case ColumnType::Text:
        PutColumn(i, Variant(Text()));
        break;
      case ColumnType::TextDate:
        PutColumn(i, Variant(FirstOfJanuary1900Text()));
        break;
      case ColumnType::Date:
        PutColumn(i, Variant(Date{2.0}));
        break;
      default:
        break;
    }
  }
  // Must follow the PutColumn calls above, which leave the flag false. Clearing a flag changes
  // nothing but the flag: the value stays.
  flags_.Set(i, flag);
}

bool EntityObject::NullFlag(std::string_view property) const {
  RequireEntry();
  return flags_[table_.IndexOf(property)];
}

void EntityObject::PutNullFlag(std::string_view property, bool flag) {
  RequireEntry();
  std::size_t i = table_.IndexOf(property);
  const Column& c = table_.columns()[i];
  if (c.flag_read_only) {
    throw automation::MakeError(automation::errors::kObjectDoesNotSupport, c.null_flag_name());
  }
  PutNullFlagAt(i, flag);
}

Text EntityObject::FormatDateAt(std::size_t i) const {
  const Column& c = table_.columns()[i];
  if (c.type == ColumnType::Date) {
    Date d = At(i).as<Date>();
    // Serial 0 is the value of a date never set and shows as empty; 2.0, the value of a null date,
    // is formatted like any other.
    return d.serial == 0.0 ? Text() : automation::FormatShortDate(d);
  }
  const Text& text = At(i).as<Text>();
  // The general-date text of serial 0, so a text date that was never set shows as empty just as
  // the Date branch does.
  if (text == "12:00:00 AM") return {};
  if (text.empty() && c.format_date == FormatDateRule::MidnightOrEmpty) return {};
  // A text that is no date ("False", "") is a type mismatch for the caller.
  return automation::FormatShortDate(automation::ToDate(Variant(text)));
}

// ---------------------------------------------------------------------------
// Rows and parameters

void EntityObject::CopyRowFrom(std::size_t reader, const ado::RecordsetPtr& rs) {
  if (!rs) {
    // A null object: every read fails, so nothing is copied.
    if (!setupDone_) SetupValues();
    return;
  }
  CopyRow(*rs, table_.CachedFields(*rs, reader), reader);
}

void EntityObject::CopyRow(ado::Recordset& rs, std::span<const int> fields, std::size_t reader) {
  if (!setupDone_) SetupValues();
  bool eof = true;
  if (!resume_next([&] { eof = rs.Eof(); }) || eof) return;
  ado::Fields* f = nullptr;
  if (!resume_next([&] { f = &rs.Fields(); })) return;
  // The fields stand in the order of the reader's steps. The row's stored
  // values are taken in one call where the recordset has them.
  const std::vector<EntityTable::ReadStep>& steps = table_.readers()[reader].steps;
  // (Storage only: PeekRow makes the values it fills. They are copied
  // below, before anything else runs, so they need no copy of their own.)
  alignas(sqlserver::StoredValue) std::byte storage[sizeof(sqlserver::StoredValue) * kMaxColumns];
  auto* stored = reinterpret_cast<sqlserver::StoredValue*>(storage);
  ado::DataTypeEnum types[kMaxColumns];
  const bool whole = fields.size() == steps.size() && fields.size() <= kMaxColumns &&
                     rs.PeekRow(fields, stored, types);
  for (std::size_t k = 0; k < steps.size(); ++k) {
    resume_next([&] {
      ReadColumn(steps[k], *f, fields[k], whole ? stored + k : nullptr,
                 whole ? types[k] : ado::adEmpty);
    });
  }
}

// Tries a direct copy from the stored form first. In the switch, return means the column is
// finished and break hands it to the general conversion at the end; a negative index goes straight
// there.
void EntityObject::ReadColumn(const EntityTable::ReadStep& step, ado::Fields& fields, int index,
                              const sqlserver::StoredValue* row_value, ado::DataTypeEnum type) {
  const std::size_t i = step.column;
  Variant& field = values_[i];
  // A date an earlier row left unshown: a new text or date takes its place
  // as it would a text's, a null keeps it, the long way shows it first.
  const bool unshown = unshown_dates_[i];
  if (index >= 0) {
    // The usual cases take the value as the row stores it, without a Variant
    // between; what they give is what the conversions below would.
    sqlserver::StoredValue read;
    // No whole row was available, so this field's stored form is asked for alone. If it has none,
    // row_value stays null and the conversion takes over.
    if (row_value == nullptr) {
      const ado::Field& f = fields.Item(index);
      if (f.Stored(&read)) row_value = &read;
      type = f.Type();
    }
    if (row_value != nullptr) {
      const sqlserver::StoredValue& stored = *row_value;
      switch (stored.kind) {
        // The flag is set directly: PutNullFlagAt would overwrite the held value. In Plain mode
        // the flag is left alone too.
        case sqlserver::StoredValue::kNull:
          // A null converts to nothing: the field keeps what it held.
          if (step.mode == ReadMode::NullTest) flags_.Set(i, true);
          return;
        case sqlserver::StoredValue::kText:
          // With the unshown mark set, the text column holds a Date, so testing for Text alone
          // would turn it away.
          if ((step.type == ColumnType::Text || step.type == ColumnType::TextDate) &&
              (unshown || field.holds<Text>())) {
            if (type != ado::adDBTimeStamp) {
              // A text, copied into the string the field has.
              if (step.mode == ReadMode::NullTest) flags_.Set(i, false);
              // Here the field holds a Date and has no string to assign into, so the Variant
              // itself is replaced and the mark cleared.
              if (unshown) {
                unshown_dates_.Set(i, false);
                field = Text(stored.text);
              } else {
                field.as<Text>().assign(stored.text);
              }
              return;
            }
            // A date column: its general date (a text column takes a date as
            // the same text), made when the column is first used. A stored
            // text of another form takes the long way below.
            if (std::optional<Date> date = automation::ParseIsoDate(stored.text)) {
              // Set only once the text has parsed, so a text of another form reaches the
              // conversion below with its flag untouched.
              if (step.mode == ReadMode::NullTest) flags_.Set(i, false);
              // The Date and the mark belong together: a text column may hold a Date only while
              // its mark is set.
              field = *date;
              unshown_dates_.Set(i, true);
              return;
            }
          }
          break;
        case sqlserver::StoredValue::kInteger:
          // An int column's 32-bit value into a number field, a bit into a
          // Boolean one.
          if (step.type == ColumnType::Long && type == ado::adInteger &&
              field.holds<std::int32_t>() && stored.integer >= INT32_MIN &&
              stored.integer <= INT32_MAX) {
            if (step.mode == ReadMode::NullTest) flags_.Set(i, false);
            field.as<std::int32_t>() = static_cast<std::int32_t>(stored.integer);
            return;
          }
          if (step.type == ColumnType::Boolean && type == ado::adBoolean && field.holds<bool>()) {
            if (step.mode == ReadMode::NullTest) flags_.Set(i, false);
            field.as<bool>() = stored.integer != 0;
            return;
          }
          break;
        // Reals have no direct copy and go through the conversion for their column's type.
        case sqlserver::StoredValue::kReal:
          break;
      }
    }
  }
  // Without this a text stored below would sit under a mark that is still set, and the next
  // ShowDate would take it for a Date.
  if (unshown) ShowDate(i);  // the conversions below see what a get would
  // A field the row lacks fails this one statement (Item raises it).
  const Variant& v = index >= 0 ? fields.Item(index).Value()
                                : fields.Item(table_.columns()[i].field_name()).Value();
  // Set before the conversion, so the flag tells whether the row's value was null even if
  // converting it then fails.
  if (step.mode == ReadMode::NullTest) flags_.Set(i, v.IsNull());
  // A null converts to nothing: the field keeps what it held (the outcome of
  // the failed conversion, without raising it once per row).
  if (v.IsNull()) return;
  if (step.type == ColumnType::TextDate && v.holds<Date>() && field.holds<Text>()) {
    // A text-date column of a date field: the text made in the field's place.
    field.as<Text>() = automation::FormatGeneralDate(v.as<Date>());
  } else if (v.type() != field.type() || step.type == ColumnType::TextDate) {
    // Reached when the row's type differs from the field's: a 16-bit 5 for a Long column is
    // widened here. Text dates come this way whatever the types, so that a date can never be
    // stored raw by the plain copy below.
    field = CoerceTo(step.type, v);
  } else if (v.holds<Text>()) {
    // The row's text copied into the string the field has.
    field.as<Text>() = v.as<Text>();
  } else {
    field = v;
  }
}

std::shared_ptr<const std::vector<std::int32_t>> EntityTable::ParameterPositions(
    const std::shared_ptr<const sqlserver::Procedure>& declared) const {
  std::lock_guard lock(positions_mutex_);
  auto kept = std::find_if(positions_.begin(), positions_.end(),
                           [&](const auto& p) { return !p || p->declared == declared; });
  if (kept == positions_.end() || !*kept) {
    // New: it takes the place of the one used longest ago.
    auto p = std::make_shared<Positions>();
    p->declared = declared;
    p->position.reserve(parameter_names_.size());
    for (const Text& name : parameter_names_) p->position.push_back(declared->IndexOf(name));
    if (kept == positions_.end()) --kept;
    *kept = std::move(p);
  }
  std::rotate(positions_.begin(), kept, kept + 1);
  const std::shared_ptr<const Positions>& front = positions_.front();
  return {front, &front->position};
}

void EntityObject::SendParameters(ado::Command& cmd) {
  const EntitySteps& steps = table_.steps();
  if (steps.before_parameters) steps.before_parameters(*this, cmd);
  const auto& columns = table_.columns();
  ado::Parameters& parameters = cmd.Parameters();
  // Each value goes to the parameter its name finds. Once the procedure's
  // declaration is known (the first lookup by name fetches it), the
  // positions of the class's names in it stand for the lookups.
  const sqlserver::Procedure* declared = nullptr;
  std::shared_ptr<const std::vector<std::int32_t>> positions;
  auto parameter = [&](std::size_t i) -> ado::Parameter& {
    if (parameters.declared().get() != declared) {
      declared = parameters.declared().get();
      positions = declared ? table_.ParameterPositions(parameters.declared()) : nullptr;
    }
    if (positions != nullptr && (*positions)[i] >= 0)
      return parameters.Declared(static_cast<std::size_t>((*positions)[i]));
    return parameters[table_.parameter_names()[i]];
  };
  for (std::size_t i : table_.parameter_order()) {
    switch (columns[i].param_mode()) {
      case ParamMode::NotSent:
        break;
      case ParamMode::WhileFlagFalse:
        if (flags_[i]) break;
        parameter(i).Value(At(i));
        break;
      case ParamMode::WhileNotEmpty:
        if (At(i).holds<Text>() && At(i).as<Text>().empty()) break;
        parameter(i).Value(At(i));
        break;
      case ParamMode::Always:
        parameter(i).Value(At(i));
        break;
      case ParamMode::NullWhenZero: {
        const Variant& v = At(i);
        bool zero = automation::ToDouble(v) == 0.0;
        parameter(i).Value(zero ? Variant::Null() : v);
        break;
      }
      case ParamMode::AsNull:
        parameter(i).Value(Variant::Null());
        break;
    }
  }
}

// ---------------------------------------------------------------------------
// Operations

void EntityObject::Load(std::int32_t pKey) {
  // Passes the table's own entry by reference, since RunLoad recognises the contract's Load by its
  // address.
  RunLoad(table_.load(), pKey);
}

void EntityObject::LoadBy(std::string_view load, std::int32_t key) {
  RunLoad(table_.FindLoad(load), key);
}

void EntityObject::RunLoad(const LoadSpec& load, std::int32_t key) {
  try {
    PrepareCommand(load.procedure);
    command_->Parameters().Append(command_->CreateParameter(load.parameter, ado::adInteger,
                                                            ado::adParamInput, 0, Variant(key)));
    OpenRecordset();
    const auto& after_load = table_.steps().after_load;
    // The class's step follows the contract's Load only, not its other loads.
    const bool step = after_load && &load == &table_.load();
    bool row_read = false;
    if (step) resume_next([&] { row_read = !recordset_->Eof(); });
    CopyRowFrom(table_.LoadReader(load), recordset_);
    if (step) after_load(*this, key, row_read);
    EndOperation();
  } catch (...) {
    Fail(load.label);
  }
}

std::int32_t EntityObject::Save(bool ReturnRecordset) {
  try {
    PrepareCommand(table_.save_procedure());
    SendParameters(*command_);
    std::int32_t key = ExecuteForKey();
    if (ReturnRecordset) {
      Load(key);
    } else {
      StoreKey(key);
    }
    EndCommand();
    return key;
  } catch (...) {
    Fail(table_.save_label());
  }
}

std::int32_t EntityObject::ExecuteForKey() {
  ado::RecordsetPtr result = command_->Execute(ado::adOptionUnspecified);
  // The procedure answers one row of one value: the key.
  Text text = result->GetString(ado::adClipString, -1, "", "", "");
  // The recordset is let go before Save continues, possibly with a load of its own.
  result.reset();
  return automation::ToLong(Variant(text));
}

void EntityObject::Delete(std::int32_t pKey) {
  RunCommand(table_.delete_command(), pKey);
}

void EntityObject::RunKeyCommand(std::string_view command, std::int32_t pKey) {
  RunCommand(table_.FindCommand(command), pKey);
}

void EntityObject::RunCommand(const KeyCommand& command, std::int32_t pKey) {
  try {
    PrepareCommand(command.procedure);
    std::int32_t key = pKey;
    if (command.arg == KeyArg::ZeroForOwn && pKey == 0) {
      key = command.zero_column.empty()
                ? KeyValue()
                : At(table_.IndexOf(command.zero_column)).as<std::int32_t>();
    }
    command_->Parameters().Append(
        command_->CreateParameter("@Key", ado::adInteger, ado::adParamInput, 0, Variant(key)));
    command_->Execute(ado::adOptionUnspecified);
    EndCommand();
  } catch (...) {
    Fail(command.label);
  }
}

void EntityObject::ObjectControl_Activate() {
  BusinessObject::ObjectControl_Activate();
  // Only marks the values as stale. The reset itself waits for the next row read or an explicit
  // Setup.
  setupDone_ = false;
}

ObjectPtr EntityObject::LoadChild(const ChildSpec& child) {
  // Before the child is made: a child made on another thread would be
  // outside this object's activity, or in that thread's own, waiting on this
  // one's lock.
  RequireEntry();
  if (!children_) children_ = std::make_unique<std::unordered_map<std::string, ObjectPtr>>();
  ObjectPtr& slot = (*children_)[child.getter];
  slot = com::CreateObject(ProgId(child.collection_class));
  com::PutProperty(*slot, "ConnKey", Variant(conn_key_));
  Variant key = child.key_column.empty() ? Variant(KeyValue()) : At(table_.IndexOf(child.key_column));
  com::CallMethod(*slot, child.loader, {key});
  return slot;
}

// ---------------------------------------------------------------------------
// The member table

std::vector<com::Member> EntityObject::ColumnMembers(const EntityTable& table) {
  std::vector<com::Member> members;
  const auto& columns = table.columns();
  // Settled once per table: without a before_put step the value cannot change on its way in, so
  // the setters skip the comparison.
  const bool write_back = static_cast<bool>(table.steps().before_put);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const Column& c = columns[i];
    // Handlers capture the column's index and the few settings they need, not the column itself,
    // and find the object through Self at each call.
    members.push_back({c.property, MemberKind::PropertyGet, kAutoDispid,
                       [i, show = c.shown](com::Object& o, std::span<Variant>) {
                         const Variant& held = Self(o).At(i);
                         return show != nullptr ? show(held) : held;
                       }});
    // Key and read-only columns get no setter here, though Put from C++ still reaches them by
    // name.
    if (!c.key && !c.read_only) {
      members.push_back({c.property, MemberKind::PropertyPut, kAutoDispid,
                         [i, write_back](com::Object& o, std::span<Variant> args) {
                           // The put works on a separate copy, so a put that fails leaves the
                           // caller's argument unchanged.
                           Variant value = PutValue(args);
                           Self(o).PutProperty(i, value);
                           // The value goes back by reference when a step changed it.
                           if (write_back && value != args.back()) args.back() = value;
                           return Variant();
                         }});
    }
    if (c.format_date != FormatDateRule::None) {
      members.push_back(
          {c.format_date_name(), MemberKind::PropertyGet, kAutoDispid,
           [i](com::Object& o, std::span<Variant>) { return Variant(Self(o).FormatDateAt(i)); }});
    }
    if (c.nullable) {
      std::string flag = c.null_flag_name();
      members.push_back(
          {flag, MemberKind::PropertyGet, kAutoDispid, [i](com::Object& o, std::span<Variant>) {
             return Variant(static_cast<bool>(Self(o).flags_[i]));
           }});
      if (!c.flag_read_only) {
        members.push_back({flag, MemberKind::PropertyPut, kAutoDispid,
                           [i](com::Object& o, std::span<Variant> args) {
                             // Goes by index past the read-only test in PutNullFlag, which is
                             // sound because this member exists only for writable flags.
                             Self(o).PutNullFlagAt(i, automation::ToBoolean(PutValue(args)));
                             return Variant();
                           }});
      }
    }
  }
  return members;
}

std::vector<com::Member> EntityObject::ContractMembers(const EntityTable& table) {
  // The loads, Save and the key commands refuse an entry inside their
  // handlers (checks_entry); the late-bound call checked it for the others,
  // which call the unchecked bodies.
  auto command_member = [](const KeyCommand& c, bool contract) -> com::Member {
    const KeyArg arg = c.arg;
    const std::string name = c.name;
    return {c.name, MemberKind::Method, kAutoDispid,
            [arg, name, contract](com::Object& o, std::span<Variant> args) {
              std::int32_t key = KeyArgument(arg, args);
              if (contract) {
                Self(o).Delete(key);
              } else {
                Self(o).RunKeyCommand(name, key);
              }
              return Variant();
            },
            false, true};
  };
  std::vector<com::Member> members = {
      {"Setup", MemberKind::Method, kAutoDispid,
       [](com::Object& o, std::span<Variant>) {
         Self(o).SetupValues();
         return Variant();
       }},
      {"AddParameters", MemberKind::Method, kAutoDispid,
       [](com::Object& o, std::span<Variant> args) {
         Self(o).SendParameters(*ToCommand(RequiredArg(args, 0)));
         return Variant();
       }},
      command_member(table.delete_command(), true),
  };
  // The class's other key commands follow Delete, its other loads Load and
  // its other readers ReadRow.
  const auto& commands = table.spec().commands;
  for (const KeyCommand& c : commands) members.push_back(command_member(c, false));
  members.push_back(
      {"Load", MemberKind::Method, kAutoDispid,
       [](com::Object& o, std::span<Variant> args) {
         Self(o).Load(automation::ToLong(RequiredArg(args, 0)));
         return Variant();
       },
       false, true});
  for (const LoadSpec& l : table.spec().loads) {
    members.push_back({l.name, MemberKind::Method, kAutoDispid,
                       [name = l.name](com::Object& o, std::span<Variant> args) {
                         Self(o).LoadBy(name, automation::ToLong(RequiredArg(args, 0)));
                         return Variant();
                       },
                       false, true});
  }
  members.push_back(
      {"Save", MemberKind::Method, kAutoDispid,
       [](com::Object& o, std::span<Variant> args) {
         const Variant& r = Arg(args, 0);
         return Variant(Self(o).Save(r.IsMissing() ? true : automation::ToBoolean(r)));
       },
       false, true});
  for (std::size_t r = 0; r < table.readers().size(); ++r) {
    members.push_back({table.readers()[r].name, MemberKind::Method, kAutoDispid,
                       [r](com::Object& o, std::span<Variant> args) {
                         Self(o).CopyRowFrom(r, ToRecordset(RequiredArg(args, 0)));
                         return Variant();
                       }});
  }
  for (com::Member& m : ConnectionMembers()) members.push_back(std::move(m));
  return members;
}

ExtraMember EntityObject::ChildGetter(const ChildSpec& child) {
  // LoadChild checks the entry.
  ExtraMember m{{child.getter, MemberKind::PropertyGet, kAutoDispid,
                 [child](com::Object& o, std::span<Variant>) {
                   return Variant(Self(o).LoadChild(child));
                 },
                 false, true}};
  return child.after.empty() ? m : m.After(child.after);
}

}  // namespace zv::core
