#include "siteplans/site_record.h"

#include "platform/automation/conversions.h"

namespace zv::siteplans {
namespace {

// Size of the pieces an XML answer is read in.
constexpr std::int32_t kXmlChunk = 131072;

}  // namespace

std::int32_t CharacterCount(const Text& text) noexcept {
  std::int32_t count = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++count;
  }
  return count;
}

std::int32_t KeyFromText(const Text& text) {
  return automation::ToLong(Variant(text));
}

void SiteRecord::RunWithKey(const Text& procedure, const Text& parameter, std::int32_t key,
                            const Text& label) {
  try {
    PrepareCommand(procedure);
    command_->Parameters().Append(
        command_->CreateParameter(parameter, ado::adInteger, ado::adParamInput, 0, Variant(key)));
    command_->Execute(ado::adOptionUnspecified);
    EndCommand();
  } catch (...) {
    Fail(label);
  }
}

void SiteRecord::LoadWith(const Text& procedure, const Text& parameter, std::int32_t key,
                          const Text& label,
                          const std::function<void(const ado::RecordsetPtr&)>& read) {
  try {
    PrepareCommand(procedure);
    command_->Parameters().Append(
        command_->CreateParameter(parameter, ado::adInteger, ado::adParamInput, 0, Variant(key)));
    OpenRecordset();
    read(recordset_);
    EndOperation();
  } catch (...) {
    Fail(label);
  }
}

std::int32_t SiteRecord::SaveWithTimeout(const Text& procedure, const Text& label,
                                         const std::function<void(ado::Command&)>& assign) {
  try {
    PrepareCommand(procedure);
    command_->CommandTimeout(kImageSaveTimeout);
    assign(*command_);
    std::int32_t key = ExecuteForKey();
    StoreKey(key);
    EndCommand();
    return key;
  } catch (...) {
    Fail(label);
  }
}

Text SiteRecord::XmlFromProcedure(const Text& procedure,
                                  const std::function<void(ado::Command&)>& assign) {
  const Text& connection = ConnString();
  command_ = std::make_shared<ado::Command>();
  command_->ActiveConnection(connection);
  command_->CommandType(ado::adCmdStoredProc);
  command_->CommandText(procedure);
  assign(*command_);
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

}  // namespace zv::siteplans
