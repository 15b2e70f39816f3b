// What the site-plan records share beyond the entity contract: the narrow
// operations that run one procedure with one created key parameter (deletes
// that pass their key unchanged, loads into a chosen row reader), the saves
// that take the page's texts and answer a key under the long command timeout
// of uploads, and the XML drop-downs that an entity answers as text.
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

// Image uploads and highlight saves may wait on a busy database for a long
// time; their commands get four minutes.
inline constexpr std::int32_t kImageSaveTimeout = 240;

// The number of characters (Unicode code points) of a UTF-8 text.
std::int32_t CharacterCount(const Text& text) noexcept;

// A page's text as a key: a decimal number, a fraction rounded half to even;
// "", a text that is no number or one outside 32 bits fails (error 13 or 6).
std::int32_t KeyFromText(const Text& text);

class SiteRecord : public core::EntityObject {
 protected:
  explicit SiteRecord(const core::EntityTable& table) : EntityObject(table) {}

  // Runs `procedure` with the created input parameter `parameter` (a Long) set
  // to `key` exactly as given, reading no result. Fields stay as they were.
  // Failures report under `label`.
  void RunWithKey(const Text& procedure, const Text& parameter, std::int32_t key,
                  const Text& label);
  // Opens `procedure` with the created Long parameter `parameter` = `key` and
  // hands the recordset to `read` (a row reader; no row reads nothing). The
  // recordset is closed and released at the end. Failures report under `label`.
  void LoadWith(const Text& procedure, const Text& parameter, std::int32_t key, const Text& label,
                const std::function<void(const ado::RecordsetPtr&)>& read);
  // A save from the page's texts: the command for `procedure` with the long
  // timeout, `assign` setting its parameters by name (a conversion that fails
  // there fails before anything runs), the one value of its answer as the key,
  // stored in the key column without a reload. Failures report under `label`
  // and keep the key the record had.
  std::int32_t SaveWithTimeout(const Text& procedure, const Text& label,
                               const std::function<void(ado::Command&)>& assign);
  // "<xml>" + the procedure's FOR XML output + "</xml>", read in chunks, with
  // `assign` setting its parameters. No trap: failures reach the caller.
  Text XmlFromProcedure(const Text& procedure, const std::function<void(ado::Command&)>& assign);
};

// A property put written by hand, for the member tables.
template <class T, class F>
core::ExtraMember PropertyPut(std::string name, F body) {
  core::ExtraMember m = core::Method<T>(std::move(name), std::move(body));
  m.member.kind = com::MemberKind::PropertyPut;
  return m;
}

}  // namespace zv::siteplans
