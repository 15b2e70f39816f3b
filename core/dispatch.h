// The member tables of the library's classes: the contract members that the
// shared implementations contribute, the hand-written members of one class
// next to its table, and the order in which they stand in the dispatch
// interface. Also the procedures each class names, so that a test can check
// every one of them against the catalogue.
//
// Tables are built once per class at start-up and read-only afterwards.
#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/automation/conversions.h"
#include "platform/com/object.h"

namespace zv::core {

using automation::ObjectPtr;
using automation::Text;
using automation::Variant;

// The argument at `i` as the caller passed it, Missing when left out.
const Variant& Arg(std::span<Variant> args, std::size_t i);
// The value of a property put: the last argument (error 450 without one).
const Variant& PutValue(std::span<Variant> args);
// An optional argument: `fallback` when it was left out.
std::int32_t OptionalLong(std::span<Variant> args, std::size_t i, std::int32_t fallback);
Text OptionalText(std::span<Variant> args, std::size_t i, const Text& fallback = "");
// A required argument (error 449 when left out), as given, as text or as a
// 32-bit integer.
const Variant& RequiredArg(std::span<Variant> args, std::size_t i);
Text RequiredText(std::span<Variant> args, std::size_t i);
std::int32_t RequiredLong(std::span<Variant> args, std::size_t i);

// The dispatch id of a member that the table numbers itself (1, 2, ... in
// dispatch order); the default member (0) and the enumerator (-4) set theirs.
inline constexpr std::int32_t kAutoDispid = INT32_MIN;

// A member of a class's table, by name (case-insensitive) and, when `kind` is
// set, by accessor: MemberRef::Get("FirstName") is the get of FirstName only,
// "FirstName" every entry of that name.
struct MemberRef {
  std::string name;
  std::optional<com::MemberKind> kind{};

  // Implicit: a bare name is the common case in the class tables.
  MemberRef(const char* n) : name(n) {}
  MemberRef(std::string n) : name(std::move(n)) {}
  MemberRef(std::string n, com::MemberKind k) : name(std::move(n)), kind(k) {}
  static MemberRef Get(std::string n) { return {std::move(n), com::MemberKind::PropertyGet}; }
  static MemberRef Put(std::string n) { return {std::move(n), com::MemberKind::PropertyPut}; }
  bool Matches(const com::Member& m) const;
};

// Where a member stands: after the last entry that `anchor` names, or with
// `before` ahead of the first one.
struct Placement {
  MemberRef anchor;
  bool before = false;
};

// A hand-written member, placed by `place` (or, when that is empty, where the
// class kind puts its own members).
struct ExtraMember {
  com::Member member;
  std::optional<Placement> place{};
  ExtraMember After(MemberRef anchor) const {
    ExtraMember m = *this;
    m.place = Placement{std::move(anchor), false};
    return m;
  }
  ExtraMember Before(MemberRef anchor) const {
    ExtraMember m = *this;
    m.place = Placement{std::move(anchor), true};
    return m;
  }
  // The member has an error handler of its own (one `try` around the body,
  // Fail in its catch), and its body's first use of the object checks the
  // entry (PrepareCommand, RunLoad or a typed member of the contract): a
  // late-bound call from a thread the object cannot take then reaches the
  // handler, which reports the refusal as it reports any failure. Without it
  // the call is refused before the member runs.
  ExtraMember WithHandler() const {
    ExtraMember m = *this;
    m.member.checks_entry = true;
    return m;
  }
};

// A member that the shared implementation makes, moved to another place:
// {MemberRef::Put("DateCreated"), {"PageCount"}} puts the setter of
// DateCreated after PageCount, apart from its get.
struct MemberMove {
  MemberRef member;
  Placement place;
};

template <class T, class F>
ExtraMember Method(std::string name, F body) {
  return {{std::move(name), com::MemberKind::Method, kAutoDispid,
           [body](com::Object& self, std::span<Variant> args) -> Variant {
             return body(static_cast<T&>(self), args);
           }},
          std::nullopt};
}
template <class T, class F>
ExtraMember PropertyGet(std::string name, F body) {
  ExtraMember m = Method<T>(std::move(name), std::move(body));
  m.member.kind = com::MemberKind::PropertyGet;
  return m;
}
// A hand-written property put: the value arrives as the last argument.
template <class T, class F>
ExtraMember PropertyPut(std::string name, F body) {
  ExtraMember m = Method<T>(std::move(name), std::move(body));
  m.member.kind = com::MemberKind::PropertyPut;
  return m;
}

// A procedure that a class calls: the parameters it assigns by name and the
// result columns it reads by name (key_result: it reads one value, the key).
struct ProcedureUse {
  Text procedure{};
  std::vector<Text> parameters{};
  std::vector<Text> result_columns{};
  bool key_result = false;
};

// Builds a member table in dispatch order: members are appended in order,
// get and put of one property share one dispatch id, and placed members land
// where their placement says (at the end when the anchor is missing).
class MemberTable {
 public:
  void Add(com::Member member);
  void Add(std::vector<com::Member> members) {
    for (auto& m : members) Add(std::move(m));
  }
  // Appends the members that none of `without` names.
  void Add(std::vector<com::Member> members, const std::vector<MemberRef>& without);
  // Inserts `member` as `place` says.
  void Place(com::Member member, const Placement& place);
  // Takes out the entries that `move.member` names and places them, in order.
  void Move(const MemberMove& move);
  // Places each extra with a placement (default_only false), or appends each
  // without one (default_only true).
  void AddExtras(const std::vector<ExtraMember>& extras, bool default_only);
  std::vector<com::Member> Finish();

 private:
  std::vector<com::Member> members_;
};

}  // namespace zv::core
