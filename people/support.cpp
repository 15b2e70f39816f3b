#include "people/support.h"

#include <algorithm>

#include "platform/com/server.h"

namespace zv::people {
namespace {

com::Object& Require(const ObjectPtr& o) {
  if (!o) throw automation::MakeError(automation::errors::kObjectNotSet);
  return *o;
}

bool Listed(const std::vector<std::string>& names, const char* name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

std::int32_t CharacterCount(const Text& text) noexcept {
  std::int32_t chars = 0;
  for (char c : text) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return chars;
}

bool ActiveOnly(const Text& IncludeInactive) noexcept {
  return IncludeInactive.empty() || IncludeInactive == "0";
}

Text WhereClause(const std::vector<Text>& conditions) {
  Text where;
  for (const Text& c : conditions) where += (where.empty() ? "WHERE " : "AND ") + c + " ";
  return where;
}

ado::ParameterPtr TextParameter(ado::Command& cmd, const Text& name, const Text& value) {
  return cmd.CreateParameter(name, ado::adVarChar, ado::adParamInput, CharacterCount(value),
                             Variant(value));
}

ado::RecordsetPtr RecordsetArg(const Variant& v) {
  auto rs = std::dynamic_pointer_cast<ado::Recordset>(com::ToObject(v));
  if (!rs) throw automation::MakeError(automation::errors::kTypeMismatch);
  return rs;
}

// ---------------------------------------------------------------------------
// OwnSaveRecord

std::int32_t OwnSaveRecord::Save(bool ReturnRecordset) {
  try {
    PrepareCommand(table().save_procedure());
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
    Fail(table().save_label());
  }
}

core::EntitySpec OwnSaveRecord::OwnSave(core::EntitySpec spec,
                                        const std::vector<Text>& more_parameters) {
  const std::string entity = spec.class_name.substr(1);
  auto ordered = [&spec](const std::vector<std::string>& order) {
    std::vector<const core::Column*> columns;
    for (const core::Column& c : spec.columns) {
      if (order.empty() || Listed(order, c.property.c_str())) columns.push_back(&c);
    }
    if (!order.empty()) {
      std::sort(columns.begin(), columns.end(), [&order](const auto* a, const auto* b) {
        return std::find(order.begin(), order.end(), a->property) <
               std::find(order.begin(), order.end(), b->property);
      });
    }
    return columns;
  };
  core::ProcedureUse load{
      spec.load_procedure.empty() ? "Q5_" + entity + "Load" : spec.load_procedure, {"@Key"}};
  for (const core::Column* c : ordered(spec.read_order)) {
    if (c->read_mode() != core::ReadMode::NotRead) load.result_columns.push_back(c->field_name());
  }
  core::ProcedureUse save{
      spec.save_procedure.empty() ? "Q5_" + entity + "Save" : spec.save_procedure, {}, {}, true};
  for (const core::Column* c : ordered(spec.parameter_order)) {
    if (c->param_mode() != core::ParamMode::NotSent) save.parameters.push_back(c->parameter_name());
  }
  save.parameters.insert(save.parameters.end(), more_parameters.begin(), more_parameters.end());
  spec.own_procedures.push_back(std::move(load));
  spec.own_procedures.push_back(std::move(save));
  for (const char* member : {"AddParameters", "Load", "Save"}) spec.without.push_back(member);
  return spec;
}

ado::Command& OwnSaveRecord::CommandArg(const Variant& v) {
  auto cmd = std::dynamic_pointer_cast<ado::Command>(com::ToObject(v));
  if (!cmd) throw automation::MakeError(automation::errors::kTypeMismatch);
  return *cmd;
}

// ---------------------------------------------------------------------------
// PeopleCollection

void PeopleCollection::ReadEach(std::string_view reader, const TypedRead& typed) {
  ClearItems();
  // Every item derives its connection string from the same key: one registry
  // read for the whole loop.
  core::ScopedConnStringMemo memo;
  auto open = [this]() -> ado::Recordset& {
    if (!recordset_) throw automation::MakeError(automation::errors::kObjectNotSet);
    return *recordset_;
  };
  for (;;) {
    bool eof = true;
    // Without a recordset, or with a closed one, the end test fails: stop
    // rather than read the same row again.
    if (!core::resume_next([&] { eof = open().Eof(); }) || eof) break;
    ObjectPtr item;
    core::resume_next([&] { item = com::CreateObject(table().item_progid()); });
    core::resume_next([&] {
      com::Object& o = Require(item);
      if (!typed(o, recordset_)) com::CallMethod(o, reader, {Variant(recordset_)});
    });
    core::resume_next([&] {
      if (auto* b = dynamic_cast<core::BusinessObject*>(item.get())) {
        b->ConnKey(ConnKey());
      } else {
        com::PutProperty(Require(item), "ConnKey", Variant(ConnKey()));
      }
    });
    AppendItem(std::move(item));
    if (!core::resume_next([&] { open().MoveNext(); })) break;
  }
}

void PeopleCollection::LoadProcedure(const Text& procedure,
                                     const std::vector<std::pair<Text, Variant>>& values,
                                     const std::function<void()>& loop) {
  ClearItems();
  PrepareCommand(procedure);
  for (const auto& [name, value] : values) command_->Parameters()[name].Value(value);
  OpenRecordset();
  loop();
  EndOperation();
}

void PeopleCollection::PrepareText(const Text& text) {
  const Text& connection = ConnString();
  command_ = std::make_shared<ado::Command>();
  command_->ActiveConnection(connection);
  command_->CommandType(ado::adCmdText);
  command_->CommandText(text);
}

void PeopleCollection::AppendText(ado::Command& cmd, const std::vector<Text>& parameters) {
  for (const Text& value : parameters) cmd.Parameters().Append(TextParameter(cmd, "", value));
}

void PeopleCollection::LoadText(const Text& sql, const std::vector<Text>& parameters) {
  ClearItems();
  PrepareText(sql);
  AppendText(*command_, parameters);
  OpenRecordset();
  ReadRows();
  EndOperation();
}

Text PeopleCollection::SearchText(const Text& sql, const std::vector<Text>& parameters) {
  return XmlSearch(ado::adCmdText, sql,
                   [&parameters](ado::Command& cmd) { AppendText(cmd, parameters); });
}

}  // namespace zv::people
