// What the hand-written members of the site-work classes share: a property
// put for the member tables, the text parameters that a member builds itself,
// the recordset inside a late-bound argument, and the collection base of the
// classes whose searches build SQL from the caller's criteria.
//
// The functions keep no state and may be called from any thread; a
// collection is used by one thread at a time.
#pragma once

#include <functional>
#include <string>

#include "core/collection.h"
#include "core/dispatch.h"
#include "platform/ado/ado.h"

namespace zv::sitework {

using automation::Text;

// A hand-written property put: the value arrives as the last argument.
template <class T, class F>
core::ExtraMember PropertyPut(std::string name, F body) {
  core::ExtraMember m = core::Method<T>(std::move(name), std::move(body));
  m.member.kind = com::MemberKind::PropertyPut;
  return m;
}

// An input parameter of type adVarChar holding `value`, its size the number
// of characters (code points) of the text, created on cmd (not appended).
ado::ParameterPtr TextParameter(ado::Command& cmd, const char* name, const Text& value);

// The recordset inside a late-bound argument (error 13 for anything else).
ado::RecordsetPtr RecordsetArg(const automation::Variant& v);

// A collection with searches: each search first empties the list, then
// builds its batch (which may refuse a criterion: nothing is sent then, and
// the list stays empty), then runs it as XmlSearch does.
class SearchingCollection : public core::EntityCollection {
 protected:
  explicit SearchingCollection(const core::CollectionTable& table) : EntityCollection(table) {}
  // A new empty list (the row loop over no recordset ends at once).
  void ClearItems();
  Text Search(const std::function<Text()>& batch);
};

}  // namespace zv::sitework
