/*
 * Reads the arguments of dispatched calls and builds the ordered member list of a class. The
 * optional and required argument helpers go through Arg, so a list that is too short and an
 * argument passed as Missing are handled alike. MemberTable keeps its entries in one vector in
 * dispatch order; an anchor is looked up among the entries present at that moment, so it must be
 * added before whatever is placed against it. Finish numbers the entries and moves the list out,
 * so it comes last.
 */
#include "core/dispatch.h"

#include <algorithm>
#include <map>

#include "platform/automation/conversions.h"
#include "platform/automation/error.h"

namespace zv::core {
namespace {

std::string Lower(std::string s) {
  // The cast matters: tolower is undefined for a negative char other than EOF.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

const Variant& Arg(std::span<Variant> args, std::size_t i) {
  // Static, because the function returns a reference that must outlive the call.
  static const Variant missing = Variant::Missing();
  return i < args.size() ? args[i] : missing;
}

const Variant& PutValue(std::span<Variant> args) {
  if (args.empty()) throw automation::MakeError(automation::errors::kWrongNumberOfArguments);
  return args.back();
}

std::int32_t OptionalLong(std::span<Variant> args, std::size_t i, std::int32_t fallback) {
  const Variant& v = Arg(args, i);
  return v.IsMissing() ? fallback : automation::ToLong(v);
}

Text OptionalText(std::span<Variant> args, std::size_t i, const Text& fallback) {
  const Variant& v = Arg(args, i);
  return v.IsMissing() ? fallback : automation::ToText(v);
}

const Variant& RequiredArg(std::span<Variant> args, std::size_t i) {
  const Variant& v = Arg(args, i);
  if (v.IsMissing()) throw automation::MakeError(automation::errors::kArgumentNotOptional);
  return v;
}

bool MemberRef::Matches(const com::Member& m) const {
  return (!kind || *kind == m.kind) && automation::EqualsNoCase(m.name, name);
}

Text RequiredText(std::span<Variant> args, std::size_t i) {
  return automation::ToText(RequiredArg(args, i));
}

std::int32_t RequiredLong(std::span<Variant> args, std::size_t i) {
  return automation::ToLong(RequiredArg(args, i));
}

void MemberTable::Add(com::Member member) {
  members_.push_back(std::move(member));
}

void MemberTable::Add(std::vector<com::Member> members, const std::vector<MemberRef>& without) {
  for (com::Member& m : members) {
    auto named = [&m](const MemberRef& ref) { return ref.Matches(m); };
    if (std::none_of(without.begin(), without.end(), named)) Add(std::move(m));
  }
}

void MemberTable::Place(com::Member member, const Placement& place) {
  auto at = members_.end();
  for (auto it = members_.begin(); it != members_.end(); ++it) {
    if (!place.anchor.Matches(*it)) continue;
    if (place.before) {
      at = it;
      break;
    }
    at = std::next(it);  // after the last entry of the anchor (a put follows its get)
  }
  members_.insert(at, std::move(member));
}

void MemberTable::Move(const MemberMove& move) {
  std::vector<com::Member> moved;
  for (auto it = members_.begin(); it != members_.end();) {
    if (move.member.Matches(*it)) {
      moved.push_back(std::move(*it));
      it = members_.erase(it);
    } else {
      ++it;
    }
  }
  // Only the first entry uses the caller's placement. Putting a get and then its put both directly
  // after X would give X, put, get; chaining keeps X, get, put.
  Placement place = move.place;
  for (com::Member& m : moved) {
    std::string name = m.name;
    com::MemberKind kind = m.kind;
    Place(std::move(m), place);
    // The next one follows the one just placed.
    place = Placement{MemberRef(name, kind), false};
  }
}

void MemberTable::AddExtras(const std::vector<ExtraMember>& extras, bool default_only) {
  for (const ExtraMember& extra : extras) {
    // Skips placed extras in the default pass and unplaced ones in the other.
    if (extra.place.has_value() == default_only) continue;
    if (extra.place) {
      Place(extra.member, *extra.place);
    } else {
      members_.push_back(extra.member);
    }
  }
}

std::vector<com::Member> MemberTable::Finish() {
  std::map<std::string, std::int32_t> ids;
  std::int32_t next = 1;
  for (com::Member& m : members_) {
    // The first entry of a name settles the id for later automatic ones: get Name, put name, get
    // Count become 1, 1, 2. A preset id uses up no number, and an automatic entry after it under
    // the same name shares it.
    auto [it, fresh] = ids.emplace(Lower(m.name), m.dispid);
    if (fresh && m.dispid == kAutoDispid) it->second = next++;
    if (m.dispid == kAutoDispid) m.dispid = it->second;
  }
  return std::move(members_);
}

}  // namespace zv::core
