#include "core/entity.h"

#include <algorithm>

#include "platform/automation/conversions.h"
#include "platform/com/server.h"

namespace zv::core {
namespace {

using automation::Date;
using com::MemberKind;

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The text that a date held as text shows for 1 January 1900 (date serial 2).
const Text& FirstOfJanuary1900Text() {
  static const Text text = automation::FormatGeneralDate(Date{2.0});
  return text;
}

// What a column holds before Setup ever ran: an uninitialised field.
Variant InitialValue(ColumnType type) {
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
  if (c.setup_leaves_alone) return InitialValue(c.type);
  if (c.setup_value) return CoerceTo(c.type, *c.setup_value);
  if (c.type == ColumnType::TextDate) return Variant(text_date_setup);
  return InitialValue(c.type);
}

std::string Entity(const std::string& class_name) {
  return !class_name.empty() && class_name[0] == 'c' ? class_name.substr(1) : class_name;
}

std::string OrDefault(const std::string& given, std::string fallback) {
  return given.empty() ? fallback : given;
}

EntityObject& Self(com::Object& o) {
  return static_cast<EntityObject&>(o);
}

// The recordset of a ReadRow argument: null for Nothing (ReadRow then copies
// nothing), error 13 for any other object.
ado::RecordsetPtr ToRecordset(const Variant& v) {
  if (v.IsObject() && !v.as<ObjectPtr>()) return nullptr;
  auto rs = std::dynamic_pointer_cast<ado::Recordset>(com::ToObject(v));
  if (!rs) throw automation::MakeError(automation::errors::kTypeMismatch);
  return rs;
}

}  // namespace

Variant CoerceTo(ColumnType type, const Variant& v) {
  switch (type) {
    case ColumnType::Long:
      return v.holds<std::int32_t>() ? v : Variant(automation::ToLong(v));
    case ColumnType::Integer:
      return v.holds<std::int16_t>() ? v : Variant(automation::ToInteger(v));
    case ColumnType::Text:
      return v.holds<Text>() ? v : Variant(automation::ToText(v));
    case ColumnType::TextDate:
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
  for (std::size_t i = 0; i < spec_.columns.size(); ++i) {
    by_name_.emplace(Lower(spec_.columns[i].property), i);
    parameter_names_.push_back(spec_.columns[i].parameter_name());
    if (spec_.columns[i].key) key_column_ = i;
  }
  setup_values_.resize(spec_.columns.size());
  for (std::size_t i = 0; i < spec_.columns.size(); ++i) {
    const Column& c = spec_.columns[i];
    setup_values_[i] = SetupValueOf(c, spec_.text_date_setup);
    setup_flags_.push_back(c.nullable && !c.setup_leaves_alone);
  }
  read_order_ = Order(spec_.read_order);
  for (std::size_t i : read_order_) {
    const Column& c = spec_.columns[i];
    if (c.read_mode() != ReadMode::NotRead) read_steps_.push_back({i, c.read_mode(), c.type});
  }
  parameter_order_ = Order(spec_.parameter_order);
  for (const ChildSpec& child : spec_.children) extras.push_back(EntityObject::ChildGetter(child));
  info_ = BuildInfo(extras);
  RegisterClass({spec_.class_name, factory, [this] { return ProcedureUses(); },
                 [this] { return ReadFields(); }});
}

std::vector<std::size_t> EntityTable::Order(const std::vector<std::string>& names) const {
  std::vector<std::size_t> order;
  if (names.empty()) {
    for (std::size_t i = 0; i < spec_.columns.size(); ++i) order.push_back(i);
  } else {
    for (const std::string& name : names) order.push_back(IndexOf(name));
  }
  return order;
}

std::size_t EntityTable::IndexOf(std::string_view property) const {
  auto found = by_name_.find(Lower(property));
  if (found == by_name_.end()) {
    throw automation::MakeError(automation::errors::kObjectDoesNotSupport, property);
  }
  return found->second;
}

std::vector<int> EntityTable::ResolveFields(ado::Recordset& rs) const {
  std::vector<int> fields(spec_.columns.size(), -1);
  resume_next([&] {
    ado::Fields& f = rs.Fields();
    for (std::size_t i : read_order_) {
      if (spec_.columns[i].read_mode() != ReadMode::NotRead) {
        fields[i] = f.IndexOf(spec_.columns[i].field_name());
      }
    }
  });
  return fields;
}

std::vector<Text> EntityTable::ReadFields() const {
  std::vector<Text> fields;
  for (std::size_t i : read_order_) {
    if (spec_.columns[i].read_mode() != ReadMode::NotRead) {
      fields.push_back(spec_.columns[i].field_name());
    }
  }
  return fields;
}

std::vector<ProcedureUse> EntityTable::ProcedureUses() const {
  auto has = [this](const char* member) {
    return std::find(spec_.without.begin(), spec_.without.end(), member) == spec_.without.end();
  };
  std::vector<ProcedureUse> uses;
  if (has("Load")) uses.push_back({load_procedure_, {"@Key"}, ReadFields(), false});
  if (has("Save")) {
    ProcedureUse save{save_procedure_, {}, {}, true};
    for (std::size_t i : parameter_order_) {
      if (spec_.columns[i].param_mode() != ParamMode::NotSent) {
        save.parameters.push_back(parameter_names_[i]);
      }
    }
    uses.push_back(std::move(save));
  }
  if (has("Delete")) uses.push_back({delete_procedure_, {"@Key"}, {}, false});
  uses.insert(uses.end(), spec_.own_procedures.begin(), spec_.own_procedures.end());
  return uses;
}

com::ClassInfo EntityTable::BuildInfo(const std::vector<ExtraMember>& extras) const {
  MemberTable table;
  table.Add(EntityObject::ColumnMembers(*this));
  table.AddExtras(extras, true);
  for (com::Member& m : EntityObject::ContractMembers(*this)) {
    if (std::find(spec_.without.begin(), spec_.without.end(), m.name) == spec_.without.end()) {
      table.Add(std::move(m));
    }
  }
  table.AddExtras(extras, false);
  return com::ClassInfo(spec_.class_name, "_" + spec_.class_name, table.Finish());
}

// ---------------------------------------------------------------------------
// EntityObject: construction, Setup and the column properties

// Creation runs Setup; on a new object that is the table's setup image.
EntityObject::EntityObject(const EntityTable& table)
    : BusinessObject(table.spec().keeps_command),
      table_(table),
      setupDone_(true),
      flags_(table.setup_flags()),
      values_(table.setup_values()) {}

void EntityObject::Setup() {
  const auto& columns = table_.columns();
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (columns[i].setup_leaves_alone) continue;
    values_[i] = table_.setup_values()[i];
    if (columns[i].nullable) flags_[i] = true;
  }
  setupDone_ = true;
}

void EntityObject::PutColumn(std::size_t i, const Variant& value) {
  const Column& c = table_.columns()[i];
  Variant v = CoerceTo(c.type, value);
  if (v != values_[i]) values_[i] = std::move(v);
  if (c.nullable) PutNullFlagAt(i, false);
}

void EntityObject::PutNullFlagAt(std::size_t i, bool flag) {
  if (static_cast<bool>(flags_[i]) == flag) return;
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
  flags_[i] = flag;
}

bool EntityObject::NullFlag(std::string_view property) const {
  return flags_[table_.IndexOf(property)] != 0;
}

void EntityObject::PutNullFlag(std::string_view property, bool flag) {
  PutNullFlagAt(table_.IndexOf(property), flag);
}

Text EntityObject::FormatDateAt(std::size_t i) const {
  const Column& c = table_.columns()[i];
  if (c.type == ColumnType::Date) {
    Date d = values_[i].as<Date>();
    return d.serial == 0.0 ? Text() : automation::FormatShortDate(d);
  }
  const Text& text = values_[i].as<Text>();
  if (text == "12:00:00 AM") return {};
  if (text.empty() && c.format_date == FormatDateRule::MidnightOrEmpty) return {};
  // A text that is no date ("False", "") is a type mismatch for the caller.
  return automation::FormatShortDate(automation::ToDate(Variant(text)));
}

// ---------------------------------------------------------------------------
// Rows and parameters

void EntityObject::ReadRow(const ado::RecordsetPtr& rs) {
  if (!rs) {
    // A null object: every read fails, so nothing is copied.
    if (!setupDone_) Setup();
    return;
  }
  ReadRow(*rs, table_.ResolveFields(*rs));
}

void EntityObject::ReadRow(ado::Recordset& rs, std::span<const int> fields) {
  if (!setupDone_) Setup();
  bool eof = true;
  if (!resume_next([&] { eof = rs.Eof(); }) || eof) return;
  ado::Fields* f = nullptr;
  if (!resume_next([&] { f = &rs.Fields(); })) return;
  for (const EntityTable::ReadStep& step : table_.read_steps()) {
    resume_next([&] { ReadColumn(step, *f, fields[step.column]); });
  }
}

void EntityObject::ReadColumn(const EntityTable::ReadStep& step, ado::Fields& fields, int index) {
  const std::size_t i = step.column;
  // A field the row lacks fails this one statement (Item raises it).
  const Variant& v = index >= 0 ? fields.Item(index).Value()
                                : fields.Item(table_.columns()[i].field_name()).Value();
  if (step.mode == ReadMode::NullTest) flags_[i] = v.IsNull();
  // A null converts to nothing: the field keeps what it held (the outcome of
  // the failed conversion, without raising it once per row).
  if (v.IsNull()) return;
  Variant& field = values_[i];
  if (step.type == ColumnType::TextDate && v.holds<Date>() && field.holds<Text>()) {
    // A text-date column of a date field: the text made in the field's place.
    field.as<Text>() = automation::FormatGeneralDate(v.as<Date>());
  } else if (v.type() != field.type() || step.type == ColumnType::TextDate) {
    field = CoerceTo(step.type, v);
  } else if (v.holds<Text>()) {
    // The usual case: the row's text copied into the string the field has.
    field.as<Text>() = v.as<Text>();
  } else {
    field = v;
  }
}

void EntityObject::AddParameters(ado::Command& cmd) {
  const auto& columns = table_.columns();
  for (std::size_t i : table_.parameter_order()) {
    switch (columns[i].param_mode()) {
      case ParamMode::NotSent:
        break;
      case ParamMode::WhileFlagFalse:
        if (flags_[i]) break;
        [[fallthrough]];
      case ParamMode::Always:
        cmd.Parameters()[table_.parameter_names()[i]].Value(values_[i]);
        break;
      case ParamMode::NullWhenZero: {
        const Variant& v = values_[i];
        bool zero = automation::ToDouble(v) == 0.0;
        cmd.Parameters()[table_.parameter_names()[i]].Value(zero ? Variant::Null() : v);
        break;
      }
    }
  }
}

// ---------------------------------------------------------------------------
// Operations

void EntityObject::Load(std::int32_t pKey) {
  try {
    PrepareCommand(table_.load_procedure());
    command_->Parameters().Append(
        command_->CreateParameter("@Key", ado::adInteger, ado::adParamInput, 0, Variant(pKey)));
    OpenRecordset();
    ReadRow(recordset_);
    EndOperation();
  } catch (...) {
    Fail(table_.load_label());
  }
}

std::int32_t EntityObject::Save(bool ReturnRecordset) {
  try {
    PrepareCommand(table_.save_procedure());
    AddParameters(*command_);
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
  result.reset();
  return automation::ToLong(Variant(text));
}

void EntityObject::Delete(std::int32_t pKey) {
  try {
    std::int32_t key = pKey == 0 ? Key() : pKey;
    PrepareCommand(table_.delete_procedure());
    command_->Parameters().Append(
        command_->CreateParameter("@Key", ado::adInteger, ado::adParamInput, 0, Variant(key)));
    command_->Execute(ado::adOptionUnspecified);
    EndCommand();
  } catch (...) {
    Fail(table_.delete_label());
  }
}

void EntityObject::ObjectControl_Activate() {
  BusinessObject::ObjectControl_Activate();
  setupDone_ = false;
}

ObjectPtr EntityObject::LoadChild(const ChildSpec& child) {
  ObjectPtr& slot = children_[child.getter];
  slot = com::CreateObject(ProgId(child.collection_class));
  com::PutProperty(*slot, "ConnKey", Variant(ConnKey()));
  Variant key = child.key_column.empty() ? Variant(Key()) : Value(child.key_column);
  com::CallMethod(*slot, child.loader, {key});
  return slot;
}

// ---------------------------------------------------------------------------
// The member table

std::vector<com::Member> EntityObject::ColumnMembers(const EntityTable& table) {
  std::vector<com::Member> members;
  const auto& columns = table.columns();
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const Column& c = columns[i];
    members.push_back({c.property, MemberKind::PropertyGet, kAutoDispid,
                       [i](com::Object& o, std::span<Variant>) { return Self(o).values_[i]; }});
    if (!c.key && !c.read_only) {
      members.push_back({c.property, MemberKind::PropertyPut, kAutoDispid,
                         [i](com::Object& o, std::span<Variant> args) {
                           Self(o).PutColumn(i, PutValue(args));
                           return Variant();
                         }});
    }
    if (c.format_date != FormatDateRule::None) {
      members.push_back(
          {c.format_date_name(), MemberKind::PropertyGet, kAutoDispid,
           [i](com::Object& o, std::span<Variant>) { return Variant(Self(o).FormatDateAt(i)); }});
    }
    if (c.nullable) {
      std::string flag = c.property + "_Null";
      members.push_back(
          {flag, MemberKind::PropertyGet, kAutoDispid,
           [i](com::Object& o, std::span<Variant>) { return Variant(Self(o).flags_[i] != 0); }});
      members.push_back({flag, MemberKind::PropertyPut, kAutoDispid,
                         [i](com::Object& o, std::span<Variant> args) {
                           Self(o).PutNullFlagAt(i, automation::ToBoolean(PutValue(args)));
                           return Variant();
                         }});
    }
  }
  return members;
}

std::vector<com::Member> EntityObject::ContractMembers(const EntityTable&) {
  std::vector<com::Member> members = {
      {"Setup", MemberKind::Method, kAutoDispid,
       [](com::Object& o, std::span<Variant>) {
         Self(o).Setup();
         return Variant();
       }},
      {"AddParameters", MemberKind::Method, kAutoDispid,
       [](com::Object& o, std::span<Variant> args) {
         auto cmd = std::dynamic_pointer_cast<ado::Command>(com::ToObject(RequiredArg(args, 0)));
         if (!cmd) throw automation::MakeError(automation::errors::kTypeMismatch);
         Self(o).AddParameters(*cmd);
         return Variant();
       }},
      {"Delete", MemberKind::Method, kAutoDispid,
       [](com::Object& o, std::span<Variant> args) {
         Self(o).Delete(OptionalLong(args, 0, 0));
         return Variant();
       }},
      {"Load", MemberKind::Method, kAutoDispid,
       [](com::Object& o, std::span<Variant> args) {
         Self(o).Load(automation::ToLong(RequiredArg(args, 0)));
         return Variant();
       }},
      {"Save", MemberKind::Method, kAutoDispid,
       [](com::Object& o, std::span<Variant> args) {
         const Variant& r = Arg(args, 0);
         return Variant(Self(o).Save(r.IsMissing() ? true : automation::ToBoolean(r)));
       }},
      {"ReadRow", MemberKind::Method, kAutoDispid,
       [](com::Object& o, std::span<Variant> args) {
         Self(o).ReadRow(ToRecordset(RequiredArg(args, 0)));
         return Variant();
       }},
  };
  for (com::Member& m : ConnectionMembers()) members.push_back(std::move(m));
  return members;
}

ExtraMember EntityObject::ChildGetter(const ChildSpec& child) {
  ExtraMember m{
      {child.getter, MemberKind::PropertyGet, kAutoDispid,
       [child](com::Object& o, std::span<Variant>) { return Variant(Self(o).LoadChild(child)); }},
      child.after};
  return m;
}

}  // namespace zv::core
