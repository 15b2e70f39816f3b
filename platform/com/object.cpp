#include "platform/com/object.h"

#include <algorithm>
#include <cstdint>

namespace zv::com {
namespace {

using automation::Error;
using automation::MakeError;
namespace errors = automation::errors;

char Lower(char c) noexcept {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Compares an already lower-cased name with any name, ignoring the case of
// the second; negative, zero or positive as strcmp.
int CompareLowered(std::string_view lowered, std::string_view name) noexcept {
  const std::size_t n = std::min(lowered.size(), name.size());
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char a = static_cast<unsigned char>(lowered[i]);
    const unsigned char b = static_cast<unsigned char>(Lower(name[i]));
    if (a != b) return a < b ? -1 : 1;
  }
  if (lowered.size() == name.size()) return 0;
  return lowered.size() < name.size() ? -1 : 1;
}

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

const Variant kMissing = Variant::Missing();

}  // namespace

namespace {

// The slot a name and kind start at, the case of the name ignored.
std::size_t SlotOf(std::string_view name, MemberKind kind) noexcept {
  std::uint64_t h = 1469598103934665603ull ^ static_cast<std::uint64_t>(kind);
  for (char c : name) {
    h ^= static_cast<unsigned char>(Lower(c));
    h *= 1099511628211ull;
  }
  return static_cast<std::size_t>(h ^ (h >> 29));
}

}  // namespace

ClassInfo::ClassInfo(std::string name, std::string interface_name, std::vector<Member> members)
    : name_(std::move(name)),
      interface_name_(std::move(interface_name)),
      members_(std::move(members)) {
  std::size_t size = 4;
  while (size < 2 * members_.size()) size *= 2;
  slots_.assign(size, 0);
  index_.reserve(members_.size());
  // In dispatch order, so that of two members with one name and kind the
  // first is the one found.
  for (std::size_t i = 0; i < members_.size(); ++i) {
    const Member& m = members_[i];
    if (Find(m.name, m.kind) != nullptr) continue;
    std::string lower = m.name;
    for (char& c : lower) c = Lower(c);
    std::size_t s = SlotOf(lower, m.kind) & (size - 1);
    while (slots_[s] != 0) s = (s + 1) & (size - 1);
    index_.push_back({std::move(lower), m.kind, i});
    slots_[s] = static_cast<std::uint32_t>(index_.size());
  }
}

const Member* ClassInfo::Find(std::string_view name, MemberKind kind) const noexcept {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t s = SlotOf(name, kind) & mask;; s = (s + 1) & mask) {
    const std::uint32_t e = slots_[s];
    if (e == 0) return nullptr;
    const IndexEntry& entry = index_[e - 1];
    if (entry.kind == kind && CompareLowered(entry.lower_name, name) == 0)
      return &members_[entry.member];
  }
}

const Member* ClassInfo::FindDispid(std::int32_t dispid, MemberKind kind) const noexcept {
  for (const Member& m : members_) {
    if (m.dispid == dispid && m.kind == kind) return &m;
  }
  return nullptr;
}

Variant Invoke(Object& obj, std::string_view name, MemberKind kind, std::span<Variant> args) {
  const Member* m = Resolve(obj.GetClassInfo(), name, kind);
  if (m == nullptr || !m->invoke) ThrowNotSupported(obj, name);
  return m->invoke(obj, args);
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
  return m->invoke(obj, args);
}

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
  Variant item;
  while (en->Next(&item)) visit(item);
}

}  // namespace zv::com
