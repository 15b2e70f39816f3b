#include "platform/com/object.h"

#include <cstdint>

namespace zv::com {
namespace {

using automation::Error;
using automation::MakeError;
namespace errors = automation::errors;

// Tries the exact kind first, so a class with both a method and a get of one name answers each
// request with its own member. A put has no second choice.
const Member* Resolve(const ClassInfo& info, std::string_view name, MemberKind kind) {
  if (const Member* m = info.Find(name, kind)) return m;
  // Script hosts call "obj.Count" and "obj.Refresh" alike: a get and a call
  // without arguments are the same request.
  if (kind == MemberKind::Method) return info.Find(name, MemberKind::PropertyGet);
  if (kind == MemberKind::PropertyGet) return info.Find(name, MemberKind::Method);
  return nullptr;
}

[[noreturn]] void ThrowNotSupported(const Object& obj, std::string_view name) {
  throw Error(errors::kObjectDoesNotSupport, obj.GetClassInfo().name(),
              automation::StandardDescription(errors::kObjectDoesNotSupport) + ": '" +
                  std::string(name) + "'");
}

// Has static lifetime, so Arg can return a reference even for an index past the end.
const Variant kMissing = Variant::Missing();

// Every late-bound entry into an object passes here, whatever member it asks
// for: a member that does not check the entry itself is run only once the
// object has taken it.
Variant Run(Object& obj, const Member& m, std::span<Variant> args) {
  if (obj.activity() != nullptr && !m.checks_entry) [[unlikely]]
    obj.RequireEntry();
  return m.invoke(obj, args);
}

}  // namespace

ClassInfo::ClassInfo(std::string name, std::string interface_name, std::vector<Member> members)
    : name_(std::move(name)),
      interface_name_(std::move(interface_name)),
      members_(std::move(members)) {
  static_assert(static_cast<std::size_t>(MemberKind::PropertyPut) + 1 == 3,
                "one index for each kind");
  // In dispatch order, so that of two members with one name and kind the
  // first is the one found.
  std::array<std::vector<Text>, 3> names;
  // For Get Item, Put Item, Get Count, the get index holds the names Item, Count and the members
  // 0, 2. Finding "count" as a get then yields 1, and members[1] leads to members_[2].
  for (std::size_t i = 0; i < members_.size(); ++i) {
    const auto kind = static_cast<std::size_t>(members_[i].kind);
    names[kind].push_back(members_[i].name);
    by_kind_[kind].members.push_back(static_cast<std::uint32_t>(i));
  }
  for (std::size_t k = 0; k < names.size(); ++k)
    by_kind_[k].names = automation::NameIndex(std::move(names[k]));
}

const Member* ClassInfo::Find(std::string_view name, MemberKind kind) const noexcept {
  const KindIndex& index = by_kind_[static_cast<std::size_t>(kind)];
  const std::int32_t at = index.names.Find(name);
  return at < 0 ? nullptr : &members_[index.members[static_cast<std::size_t>(at)]];
}

// The kind must match too, since a get and a put of one name share an id.
const Member* ClassInfo::FindDispid(std::int32_t dispid, MemberKind kind) const noexcept {
  for (const Member& m : members_) {
    if (m.dispid == dispid && m.kind == kind) return &m;
  }
  return nullptr;
}

Variant Invoke(Object& obj, std::string_view name, MemberKind kind, std::span<Variant> args) {
  const Member* m = Resolve(obj.GetClassInfo(), name, kind);
  if (m == nullptr || !m->invoke) ThrowNotSupported(obj, name);
  return Run(obj, *m, args);
}

Variant InvokeDispid(Object& obj, std::int32_t dispid, MemberKind kind, std::span<Variant> args) {
  const ClassInfo& info = obj.GetClassInfo();
  const Member* m = info.FindDispid(dispid, kind);
  if (m == nullptr && kind == MemberKind::Method) {
    m = info.FindDispid(dispid, MemberKind::PropertyGet);
  }
  if (m == nullptr && kind == MemberKind::PropertyGet) {
    m = info.FindDispid(dispid, MemberKind::Method);
  }
  if (m == nullptr || !m->invoke) ThrowNotSupported(obj, "DISPID " + std::to_string(dispid));
  return Run(obj, *m, args);
}

// args belongs to this call, so anything the member writes back into it is lost on return; call
// Invoke with a span to see it.
Variant CallMethod(Object& obj, std::string_view name, std::vector<Variant> args) {
  return Invoke(obj, name, MemberKind::Method, args);
}

Variant GetProperty(Object& obj, std::string_view name, std::vector<Variant> args) {
  return Invoke(obj, name, MemberKind::PropertyGet, args);
}

void PutProperty(Object& obj, std::string_view name, Variant value, std::vector<Variant> args) {
  args.push_back(std::move(value));
  Invoke(obj, name, MemberKind::PropertyPut, args);
}

ObjectPtr ToObject(const Variant& v) {
  // Empty needs its own test first, or the next line would report it as a type mismatch.
  if (v.IsEmpty()) throw MakeError(errors::kObjectNotSet);
  if (!v.IsObject()) throw MakeError(errors::kTypeMismatch);
  const ObjectPtr& p = v.as<ObjectPtr>();
  if (!p) throw MakeError(errors::kObjectNotSet);
  return p;
}

Text TypeName(const Variant& v) {
  if (v.IsObject()) {
    const ObjectPtr& p = v.as<ObjectPtr>();
    return p ? p->GetClassInfo().name() : "Nothing";
  }
  return automation::TypeName(v.type());
}

bool IsArgMissing(std::span<const Variant> args, std::size_t i) noexcept {
  return i >= args.size() || args[i].IsMissing();
}

const Variant& Arg(std::span<const Variant> args, std::size_t i) noexcept {
  return i < args.size() ? args[i] : kMissing;
}

Variant ArgOr(std::span<const Variant> args, std::size_t i, Variant fallback) {
  if (IsArgMissing(args, i)) return fallback;
  return args[i];
}

const Variant& RequiredArg(std::span<const Variant> args, std::size_t i) {
  if (IsArgMissing(args, i)) throw MakeError(errors::kArgumentNotOptional);
  return args[i];
}

void SetByRef(std::span<Variant> args, std::size_t i, Variant value) {
  if (i < args.size()) args[i] = std::move(value);
}

bool Enumerator::Next(Variant* out) {
  // At the end pos_ stays put, so further calls keep answering false until Reset.
  if (pos_ >= items_.size()) return false;
  *out = items_[pos_++];
  return true;
}

const ClassInfo& Enumerator::GetClassInfo() const {
  static const ClassInfo info(
      "Enumerator", "IEnumVARIANT",
      {Member{"Next", MemberKind::Method, 1,
              [](Object& self, std::span<Variant> args) -> Variant {
                Variant item;
                // Reads into a local first, so the caller's argument keeps its old value when the
                // end is reached.
                const bool got = static_cast<Enumerator&>(self).Next(&item);
                if (got) SetByRef(args, 0, std::move(item));
                return Variant(got);
              }},
       Member{"Reset", MemberKind::Method, 2, [](Object& self, std::span<Variant>) -> Variant {
                static_cast<Enumerator&>(self).Reset();
                return Variant();
              }}});
  return info;
}

void ForEach(Object& obj, const std::function<void(const Variant&)>& visit) {
  Variant e = InvokeDispid(obj, DISPID_NEWENUM, MemberKind::PropertyGet, {});
  ObjectPtr p = ToObject(e);
  auto* en = dynamic_cast<Enumerator*>(p.get());
  if (en == nullptr) throw MakeError(errors::kTypeMismatch);
  // One Variant is reused for each step, so visit must copy a value it wants to keep after
  // returning.
  Variant item;
  while (en->Next(&item)) visit(item);
}

}  // namespace zv::com
