/*
 * Keeps Variants in a vector and turns the 1-based positions callers use into 0-based slots. Slot
 * does this for Item, Remove and the inserting Add, while at() checks a plain integer itself. The
 * member table at the end routes late-bound calls to the same C++ methods.
 */
#include "platform/com/collection.h"

#include "platform/automation/conversions.h"
#include "platform/com/class_builder.h"

namespace zv::com {
namespace {

using automation::MakeError;
using automation::VarType;
namespace errors = automation::errors;

}  // namespace

std::size_t Collection::Slot(const Variant& index) const {
  switch (index.type()) {
    case VarType::Text:
      // A text index is a key, and no item has one.
      throw MakeError(errors::kInvalidProcedureCall);
    case VarType::Missing:
      throw MakeError(errors::kArgumentNotOptional);
    case VarType::Object:
      throw MakeError(errors::kTypeMismatch);
    default:
      break;
  }
  const std::int32_t position = automation::ToLong(index);  // Null: 94; halves to even
  // Index 2.5 rounds to 2 and gives slot 1; 0.5 rounds to 0 and is refused.
  if (position < 1 || position > Count()) throw MakeError(errors::kSubscriptOutOfRange);
  return static_cast<std::size_t>(position - 1);
}

void Collection::Add(Variant item) {
  items_.push_back(std::move(item));
}

void Collection::Add(Variant item, const Variant& before, const Variant& after) {
  const bool has_before = !before.IsMissing();
  const bool has_after = !after.IsMissing();
  if (has_before && has_after) throw MakeError(errors::kInvalidProcedureCall);
  if (has_before) {
    // Slot throws before items_ is touched. Before item 2 means slot 1: the new item takes
    // position 2 and the old one moves to 3.
    const std::size_t slot = Slot(before);
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(slot), std::move(item));
  } else if (has_after) {
    const std::size_t slot = Slot(after);
    // After item 2 inserts at offset 2, so the new item gets position 3; after the last item this
    // amounts to appending.
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(slot) + 1, std::move(item));
  } else {
    items_.push_back(std::move(item));
  }
}

const Variant& Collection::Item(const Variant& index) const {
  return items_[Slot(index)];
}

const Variant& Collection::at(std::int32_t position) const {
  if (position < 1 || position > Count()) throw MakeError(errors::kSubscriptOutOfRange);
  return items_[static_cast<std::size_t>(position - 1)];
}

ObjectPtr Collection::ItemObject(const Variant& index) const {
  return ToObject(Item(index));
}

void Collection::Remove(const Variant& index) {
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(Slot(index)));
}

std::shared_ptr<Enumerator> Collection::NewEnum() const {
  // Copies the vector, so adding or removing items during a walk does not disturb it.
  return std::make_shared<Enumerator>(items_);
}

const ClassInfo& Collection::GetClassInfo() const {
  // The order of this chain sets the dispatch ids: Add is 1, Item draws 2 before Default() makes
  // it 0, Remove is 3, Count 4, and NewEnum draws 5 before becoming -4. Default() and NewEnum()
  // must directly follow the member they renumber.
  static const ClassInfo info =
      ClassBuilder<Collection>("Collection")
          .Method("Add",
                  [](Collection& self, std::span<Variant> a) {
                    if (!IsArgMissing(a, 1)) {
                      // Keys are not kept: the system addresses items by position only.
                      throw MakeError(errors::kInvalidProcedureCall, "keys are not kept");
                    }
                    self.Add(RequiredArg(a, 0), Arg(a, 2), Arg(a, 3));
                  })
          .Get("Item",
               [](Collection& self, std::span<Variant> a) { return self.Item(RequiredArg(a, 0)); })
          .Default()
          .Method("Remove",
                  [](Collection& self, std::span<Variant> a) { self.Remove(RequiredArg(a, 0)); })
          .Get("Count", [](Collection& self) { return self.Count(); })
          .Get("NewEnum", [](Collection& self) { return self.NewEnum(); })
          .NewEnum()
          .Build();
  return info;
}

}  // namespace zv::com
