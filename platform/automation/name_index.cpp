#include "platform/automation/name_index.h"

#include <cstring>

#include "platform/automation/conversions.h"

namespace zv::automation {
namespace {

bool SameOrEqualsNoCase(std::string_view a, std::string_view b) noexcept {
  // Names are mostly written as declared: the byte compare settles those.
  return (a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0) ||
         EqualsNoCase(a, b);
}

// Eight bytes at a time, each with the bit that tells a capital from a small
// ASCII letter set: names equal without regard to case hash alike (a few
// others do too, which the comparison sorts out).
std::uint32_t HashName(std::string_view name) noexcept {
  constexpr std::uint64_t kCase = 0x2020202020202020ull;
  std::uint64_t h = 0x9E3779B97F4A7C15ull ^ name.size();
  std::size_t i = 0;
  for (; i + 8 <= name.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, name.data() + i, 8);
    h = (h ^ (w | kCase)) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  if (i < name.size()) {
    std::uint64_t w = 0;
    std::memcpy(&w, name.data() + i, name.size() - i);
    h = (h ^ (w | kCase)) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  return static_cast<std::uint32_t>(h ^ (h >> 29));
}

}  // namespace

std::size_t NameHash::operator()(std::string_view name) const noexcept {
  return HashName(name);
}

bool NameEqual::operator()(std::string_view a, std::string_view b) const noexcept {
  return SameOrEqualsNoCase(a, b);
}

NameIndex::NameIndex(std::vector<Text> names) : names_(std::move(names)) {
  std::size_t capacity = 4;
  while (capacity < names_.size() * 2) capacity *= 2;
  slots_.assign(capacity, -1);
  hashes_.resize(names_.size());
  const std::size_t mask = capacity - 1;
  for (std::size_t i = 0; i < names_.size(); ++i) {
    hashes_[i] = HashName(names_[i]);
    if (Find(names_[i]) >= 0) continue;  // a later equal name: the first one answers
    std::size_t at = hashes_[i] & mask;
    while (slots_[at] >= 0) at = (at + 1) & mask;
    slots_[at] = static_cast<std::int32_t>(i);
  }
}

std::int32_t NameIndex::Find(std::string_view name) const noexcept {
  if (slots_.empty()) return -1;
  const std::uint32_t h = HashName(name);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t at = h & mask;; at = (at + 1) & mask) {
    const std::int32_t i = slots_[at];
    if (i < 0) return -1;
    if (hashes_[static_cast<std::size_t>(i)] == h &&
        SameOrEqualsNoCase(names_[static_cast<std::size_t>(i)], name))
      return i;
  }
}

}  // namespace zv::automation
