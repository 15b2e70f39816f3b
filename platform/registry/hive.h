// The registry's keys and values in memory, and their REGEDIT4 text form
// (described in registry.h). A key is named by its full path, root first
// ("HKEY_LOCAL_MACHINE\SOFTWARE\Tavrin"); keys keep the order of the file.
// The lines of a file that cannot be read are kept as they stand and written
// back, so that a rewrite loses nothing a person wrote, and the first of them
// is named; a file that must not be written over at all (no header, a key
// beyond the bounds) says so.
//
// A Hive is a plain value: not thread-safe, copyable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/registry/registry.h"

namespace zv::registry {

struct Value {
  std::string name;  // "" is the default value
  ValueType type = ValueType::String;
  std::string text;          // a String's value
  std::uint32_t number = 0;  // a Dword's value

  bool operator==(const Value&) const = default;
};

struct Key {
  std::string path;  // as first spelled; "" for lines that belong to no key
  std::vector<Value> values;
  // The section's lines that could not be read, as they stand; written after
  // the values. A key with no path holds the lines before the first section or
  // under a section line that cannot be read, that line included.
  std::vector<std::string> unread;

  // The value of that name, compared without regard to ASCII case; null when none.
  Value* FindValue(std::string_view name);
};

// The name with ASCII letters in lower case: how the registry compares names.
std::string Fold(std::string_view name);

// What is wrong with a key path beyond the bounds (kMaxKeyDepth levels below
// its root, kMaxKeyNameLength characters a part): a phrase for a message, or
// null when it is within them. One compare for a path of up to 255 bytes.
const char* BeyondBounds(std::string_view path);

// Enough of a long line or name to find it by, for a message.
std::string Shorten(std::string_view text);

// A line of a file that stands in a write's way, and why.
struct Refusal {
  std::size_t line = 0;  // from 1
  std::string problem;   // "no REGEDIT4 header", ...
  std::string text;      // the line, cut short when long
};

class Hive {
 public:
  // Reads a hive file's text. Never fails: what cannot be read is not found,
  // and kept (see Key::unread) unless the file is refused.
  static Hive Parse(std::string_view text);
  // The file text; Parse(Serialize()) gives back an equal hive.
  std::string Serialize() const;
  // Why the file this hive was read from must not be written over: the first
  // line that is no header where the header belongs, or names a key beyond
  // the bounds (whose section is not read). Null when it may be.
  const Refusal* refusal() const { return refusal_ ? &*refusal_ : nullptr; }
  // The first line of the file this hive was read from that could not be read
  // and is kept as it stands (problem "a line that cannot be read"); null when
  // every line was read. The lines of a section that is refused are not kept
  // and not named here.
  const Refusal* unread() const { return unread_ ? &*unread_ : nullptr; }

  // The key at `path` (any spelling), or null.
  Key* Find(std::string_view path);
  // The key at `path`, created with its missing ancestors below the root when
  // absent. Parts that exist keep their spelling; new parts take this one.
  Key& Create(std::string_view path);
  // Removes the key and every key below it; false when there was none.
  bool Erase(std::string_view path);
  // The names (last part only) of the keys directly below `path`, in order.
  std::vector<std::string> Children(std::string_view path) const;

  const std::vector<Key>& keys() const { return keys_; }

 private:
  void Reindex();
  void Refuse(std::size_t line, std::string problem, std::string_view text);
  void NoteUnread(std::size_t line, std::string_view text);

  std::vector<Key> keys_;
  std::optional<Refusal> refusal_;
  std::optional<Refusal> unread_;
  std::unordered_map<std::string, std::size_t> index_;  // folded path -> position
};

}  // namespace zv::registry
