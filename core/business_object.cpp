#include "core/business_object.h"

namespace zv::core {
namespace {

// Size of the pieces an XML search reads from its stream.
constexpr std::int32_t kXmlChunk = 131072;

}  // namespace

std::int32_t CharacterCount(const Text& text) noexcept {
  std::int32_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

ado::ParameterPtr TextParameter(ado::Command& cmd, const Text& name, const Text& value) {
  return cmd.CreateParameter(name, ado::adVarChar, ado::adParamInput, CharacterCount(value),
                             Variant(value));
}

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

void BusinessObject::PrepareCommand(const Text& text, ado::CommandTypeEnum type) {
  const Text& connection = ConnString();
  command_ = std::make_shared<ado::Command>();
  command_->ActiveConnection(connection);
  command_->CommandType(type);
  command_->CommandText(text);
}

Text BusinessObject::XmlSearch(ado::CommandTypeEnum type, const Text& command_text,
                               const std::function<void(ado::Command&)>& assign) {
  PrepareCommand(command_text, type);
  if (assign) assign(*command_);
  auto stream = std::make_shared<ado::Stream>();
  command_->Properties()["Output Stream"].Value(Variant(stream));
  stream->Open(Variant::Missing(), ado::adModeUnknown, ado::adOpenStreamUnspecified, "", "");
  command_->Execute(ado::adExecuteStream);
  Text text;
  while (!stream->EOS()) text += stream->ReadText(kXmlChunk);
  stream->Close();
  EndCommand();
  return "<xml>" + text + "</xml>";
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
