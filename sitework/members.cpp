/*
 * Builds text parameters, unwraps recordsets from late-bound arguments and runs searches on an
 * emptied list.
 */
#include "sitework/members.h"

#include "platform/com/object.h"

namespace zv::sitework {

ado::ParameterPtr TextParameter(ado::Command& cmd, const char* name, const Text& value) {
  std::int32_t chars = 0;
  // UTF-8 continuation bytes (10xxxxxx) are not counted, so a two-byte "é" adds one.
  for (char c : value) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return cmd.CreateParameter(name, ado::adVarChar, ado::adParamInput, chars,
                             automation::Variant(value));
}

ado::RecordsetPtr RecordsetArg(const automation::Variant& v) {
  auto rs = std::dynamic_pointer_cast<ado::Recordset>(com::ToObject(v));
  if (!rs) throw automation::MakeError(automation::errors::kTypeMismatch);
  return rs;
}

void SearchingCollection::ClearItems() {
  // Dropped first, so that ReadRows finds no rows and leaves the list empty.
  recordset_.reset();
  ReadRows();
}

Text SearchingCollection::Search(const std::function<Text()>& batch) {
  ClearItems();
  return XmlSearch(ado::adCmdText, batch());
}

}  // namespace zv::sitework
