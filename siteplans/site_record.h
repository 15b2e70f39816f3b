// What the site-plan records share beyond the entity contract: the saves that
// take the page's texts and answer a key under the long command timeout of
// uploads.
//
// A record is used by one thread at a time, like every business object.
#pragma once

#include <cstdint>
#include <functional>

#include "core/entity.h"

namespace zv::siteplans {

using automation::ObjectPtr;
using automation::Text;
using automation::Variant;
using core::CharacterCount;

// Image uploads and highlight saves may wait on a busy database for a long
// time; their commands get four minutes.
inline constexpr std::int32_t kImageSaveTimeout = 240;

// A page's text as a key: a decimal number, a fraction rounded half to even;
// "", a text that is no number or one outside 32 bits fails (error 13 or 6).
std::int32_t KeyFromText(const Text& text);

class SiteRecord : public core::EntityObject {
 protected:
  explicit SiteRecord(const core::EntityTable& table) : EntityObject(table) {}

  // A save from the page's texts: the command for `procedure` with the long
  // timeout, `assign` setting its parameters by name (a conversion that fails
  // there fails before anything runs), the one value of its answer as the key,
  // stored in the key column without a reload. Failures report under `label`
  // and keep the key the record had.
  std::int32_t SaveWithTimeout(const Text& procedure, const Text& label,
                               const std::function<void(ado::Command&)>& assign);
};

}  // namespace zv::siteplans
