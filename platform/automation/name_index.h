// Names looked up as every layer matches them: ASCII letters without regard
// to case (EqualsNoCase). The index is built once from a list of names; a
// lookup hashes the name it is given and compares it with the few names of
// that hash, and allocates nothing. Read-only after construction, so any
// thread may look up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/automation/variant.h"

namespace zv::automation {

class NameIndex {
 public:
  NameIndex() = default;
  explicit NameIndex(std::vector<Text> names);
  // The position of the first name equal to name, or -1.
  std::int32_t Find(std::string_view name) const noexcept;
  std::size_t size() const noexcept { return names_.size(); }
  const Text& name(std::size_t i) const { return names_[i]; }

 private:
  std::vector<Text> names_;
  std::vector<std::uint32_t> hashes_;
  std::vector<std::int32_t> slots_;  // open addressing: a position, or -1 for a free slot
};

// The hash and equality of NameIndex, for maps keyed by such names.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const noexcept;
};
struct NameEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept;
};

}  // namespace zv::automation
