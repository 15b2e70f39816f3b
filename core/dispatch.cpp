#include "core/dispatch.h"

#include <algorithm>
#include <map>

#include "platform/automation/error.h"

namespace zv::core {
namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

const Variant& Arg(std::span<Variant> args, std::size_t i) {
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

void MemberTable::Add(com::Member member) {
  members_.push_back(std::move(member));
}

void MemberTable::AddExtras(const std::vector<ExtraMember>& extras, bool default_only) {
  for (const ExtraMember& extra : extras) {
    if (extra.after.empty() != default_only) continue;
    if (extra.after.empty()) {
      members_.push_back(extra.member);
      continue;
    }
    // After the last entry of the named member (its put follows its get).
    auto last = members_.end();
    for (auto it = members_.begin(); it != members_.end(); ++it) {
      if (Lower(it->name) == Lower(extra.after)) last = it;
    }
    members_.insert(last == members_.end() ? last : std::next(last), extra.member);
  }
}

std::vector<com::Member> MemberTable::Finish() {
  std::map<std::string, std::int32_t> ids;
  std::int32_t next = 1;
  for (com::Member& m : members_) {
    auto [it, fresh] = ids.emplace(Lower(m.name), m.dispid);
    if (fresh && m.dispid == kAutoDispid) it->second = next++;
    if (m.dispid == kAutoDispid) m.dispid = it->second;
  }
  return std::move(members_);
}

}  // namespace zv::core
