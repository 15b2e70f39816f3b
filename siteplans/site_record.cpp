/*
 * Turns page texts into keys and runs the saves that answer one.
 */
#include "siteplans/site_record.h"

#include "platform/automation/conversions.h"

namespace zv::siteplans {

std::int32_t KeyFromText(const Text& text) {
  return automation::ToLong(Variant(text));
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
    // No key is returned on this path, so Fail has to leave by raising the error.
    Fail(label);
  }
}

}  // namespace zv::siteplans
