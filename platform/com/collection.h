// The general ordered collection: items in the order they were added, reached
// by position from 1, with a count and an enumerator. Keys are never kept, so
// a text index always fails. The same object serves late-bound callers (Add,
// Item as the default member, Remove, Count, NewEnum as DISPID -4) and C++
// callers through the typed members below.
//
// Errors, all raised as automation::Error and leaving the collection as it
// was: a position outside 1..Count is 9 ("Subscript out of range"); a text
// index, or a key given to Add, is 5 ("Invalid procedure call or argument"); a
// Null index is 94 and a missing one 449. A number given as Double, Integer or
// Currency is rounded to a position with halves to even. A collection is used
// by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/com/object.h"

namespace zv::com {

class Collection : public Object {
 public:
  Collection() = default;

  const ClassInfo& GetClassInfo() const override;

  // Appends an item (an object, or any value, a null object included).
  void Add(Variant item);
  // Inserts before or after the item at that index; at most one of the two may
  // be given (Missing for the other). Both Missing appends.
  void Add(Variant item, const Variant& before, const Variant& after);

  // The item at that index, itself: two reads of one position give one object.
  // The reference lives until the collection next changes.
  const Variant& Item(const Variant& index) const;
  // The same, for a position from 1.
  const Variant& at(std::int32_t position) const;
  // The object at that index; error 91 when the entry is no object.
  ObjectPtr ItemObject(const Variant& index) const;

  // Takes the item out; those behind it move up one position. The removed
  // object lives on for anyone else holding it.
  void Remove(const Variant& index);

  std::int32_t Count() const noexcept { return static_cast<std::int32_t>(items_.size()); }
  std::size_t size() const noexcept { return items_.size(); }
  bool empty() const noexcept { return items_.empty(); }
  void Clear() noexcept { items_.clear(); }

  // An enumerator over a snapshot of the items, in order.
  std::shared_ptr<Enumerator> NewEnum() const;

  std::vector<Variant>::const_iterator begin() const noexcept { return items_.begin(); }
  std::vector<Variant>::const_iterator end() const noexcept { return items_.end(); }

 private:
  // The 0-based slot of an index, or the collection's error.
  std::size_t Slot(const Variant& index) const;

  std::vector<Variant> items_;
};

using CollectionPtr = std::shared_ptr<Collection>;

}  // namespace zv::com
