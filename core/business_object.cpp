#include "core/business_object.h"

namespace zv::core {

void BusinessObject::ConnKey(const Text& key) {
  conn_key_ = key;
  conn_string_ = GetConnString(conn_key_);
}

const Text& BusinessObject::ConnString() {
  if (conn_string_.empty()) {
    if (conn_key_.empty()) conn_key_ = kDefaultConnKey;
    conn_string_ = GetConnString(conn_key_);
  }
  return conn_string_;
}

void BusinessObject::ObjectControl_Activate() {
  context_ = complus::GetObjectContext();
  if (!context_) throw automation::MakeError(automation::errors::kObjectNotSet);
}

void BusinessObject::ObjectControl_Deactivate() {
  context_.reset();
  resume_next([&] { command_.reset(); });
  resume_next([&] { recordset_.reset(); });
}

void BusinessObject::PrepareCommand(const Text& procedure) {
  const Text& connection = ConnString();
  command_ = std::make_shared<ado::Command>();
  command_->ActiveConnection(connection);
  command_->CommandType(ado::adCmdStoredProc);
  command_->CommandText(procedure);
}

void BusinessObject::OpenRecordset() {
  recordset_ = std::make_shared<ado::Recordset>();
  recordset_->CursorLocation(ado::adUseClient);
  recordset_->Open(command_, Variant::Missing(), ado::adOpenForwardOnly, ado::adLockReadOnly,
                   ado::adOptionUnspecified);
}

void BusinessObject::EndOperation() {
  recordset_->Close();
  recordset_.reset();
  EndCommand();
}

void BusinessObject::EndCommand() {
  if (!keeps_command_) command_.reset();
}

std::vector<com::Member> BusinessObject::ConnectionMembers() {
  using com::MemberKind;
  auto self = [](com::Object& o) -> BusinessObject& { return static_cast<BusinessObject&>(o); };
  return {
      {"ConnKey", MemberKind::PropertyGet, kAutoDispid,
       [self](com::Object& o, std::span<Variant>) { return Variant(self(o).ConnKey()); }},
      {"ConnKey", MemberKind::PropertyPut, kAutoDispid,
       [self](com::Object& o, std::span<Variant> args) {
         self(o).ConnKey(automation::ToText(PutValue(args)));
         return Variant();
       }},
      {"ConnString", MemberKind::PropertyGet, kAutoDispid,
       [self](com::Object& o, std::span<Variant>) { return Variant(self(o).ConnString()); }},
      {"ConnString", MemberKind::PropertyPut, kAutoDispid,
       [self](com::Object& o, std::span<Variant> args) {
         self(o).ConnString(automation::ToText(PutValue(args)));
         return Variant();
       }},
  };
}

}  // namespace zv::core
