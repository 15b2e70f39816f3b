// The registry's keys and values in memory, and their REGEDIT4 text form
// (described in registry.h). A key is named by its full path, root first
// ("HKEY_LOCAL_MACHINE\SOFTWARE\Tavrin"); keys keep the order of the file.
//
// A Hive is a plain value: not thread-safe, copyable.
#pragma once

#include <cstddef>
#include <cstdint>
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
  std::string path;  // as first spelled
  std::vector<Value> values;

  // The value of that name, compared without regard to ASCII case; null when none.
  Value* FindValue(std::string_view name);
};

// The name with ASCII letters in lower case: how the registry compares names.
std::string Fold(std::string_view name);

class Hive {
 public:
  // Reads a hive file's text. Never fails: what cannot be read is skipped.
  static Hive Parse(std::string_view text);
  // The file text; Parse(Serialize()) gives back an equal hive.
  std::string Serialize() const;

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

  std::vector<Key> keys_;
  std::unordered_map<std::string, std::size_t> index_;  // folded path -> position
};

}  // namespace zv::registry
