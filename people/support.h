// What the people and site-access classes share beyond the core's contracts:
// the text-command loaders and searches whose caller values all go to the
// command as parameters, and the pieces their SQL texts are built from.
//
// The functions keep no state and may be called from any thread; a
// collection is used by one thread at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "core/collection.h"
#include "core/entity.h"

namespace zv::people {

using automation::ObjectPtr;
using automation::Text;
using automation::Variant;
using core::CharacterCount;
using core::TextParameter;

// Whether a search keeps inactive records out: for "" and "0" only.
bool ActiveOnly(const Text& IncludeInactive) noexcept;
// "WHERE " and the conditions joined by "AND ", each followed by a blank;
// "" for no condition.
Text WhereClause(const std::vector<Text>& conditions);

class PeopleCollection : public core::EntityCollection {
 protected:
  explicit PeopleCollection(const core::CollectionTable& table) : EntityCollection(table) {}

  // A loader without a handler over a text command whose "?" markers take
  // `parameters` as text parameters, in order, the rows read by ReadRows.
  void LoadText(const Text& sql, const std::vector<Text>& parameters);
  // An XML search over a text command whose markers take `parameters`.
  Text SearchText(const Text& sql, const std::vector<Text>& parameters);

 private:
  static void AppendText(ado::Command& cmd, const std::vector<Text>& parameters);
};

}  // namespace zv::people
