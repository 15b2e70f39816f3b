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
// A required argument (error 449 when left out).
const Variant& RequiredArg(std::span<Variant> args, std::size_t i);

// The dispatch id of a member that the table numbers itself (1, 2, ... in
// dispatch order); the default member (0) and the enumerator (-4) set theirs.
inline constexpr std::int32_t kAutoDispid = INT32_MIN;

// A hand-written member, placed after the member named `after` (or, when that
// is empty, where the class kind puts its own members).
struct ExtraMember {
  com::Member member;
  std::string after;
  ExtraMember After(std::string name) const {
    ExtraMember m = *this;
    m.after = std::move(name);
    return m;
  }
};

template <class T, class F>
ExtraMember Method(std::string name, F body) {
  return {{std::move(name), com::MemberKind::Method, kAutoDispid,
           [body](com::Object& self, std::span<Variant> args) -> Variant {
             return body(static_cast<T&>(self), args);
           }},
          ""};
}
template <class T, class F>
ExtraMember PropertyGet(std::string name, F body) {
  ExtraMember m = Method<T>(std::move(name), std::move(body));
  m.member.kind = com::MemberKind::PropertyGet;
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
// get and put of one property share one dispatch id, and extras land after
// the member they name.
class MemberTable {
 public:
  void Add(com::Member member);
  void Add(std::vector<com::Member> members) {
    for (auto& m : members) Add(std::move(m));
  }
  // Places each extra: after its named member, else at the end.
  void AddExtras(const std::vector<ExtraMember>& extras, bool default_only);
  std::vector<com::Member> Finish();

 private:
  std::vector<com::Member> members_;
};

}  // namespace zv::core
