// An entity whose Setup departs from the contract's in ways its column table
// cannot say: a flag that Setup sets false, or a column whose value Setup
// resets while its null state stays. The class states the departure once in
// AdjustSetup; Setup, and the first ReadRow after an activation, apply it.
//
// Used by one thread at a time, as every business object.
#pragma once

#include <string>

#include "core/entity.h"
#include "sitework/members.h"

namespace zv::sitework {

class AdjustedEntity : public core::EntityObject {
 public:
  // The contract's Setup, then the class's departures.
  void Setup();
  // Runs Setup first when the activation cleared setupDone, then reads the
  // row as the contract does.
  void ReadRow(const ado::RecordsetPtr& rs);

  // The Setup and ReadRow members of the dispatch table (the class's table
  // leaves the contract's two out): Setup where the contract puts it,
  // ReadRow after the member named `after`.
  template <class T>
  static core::ExtraMember SetupMember();
  template <class T>
  static core::ExtraMember ReadRowMember(std::string after);

 protected:
  explicit AdjustedEntity(const core::EntityTable& table) : EntityObject(table) {}
  // Applies the departures to the values that the contract's Setup left.
  virtual void AdjustSetup() = 0;
};

template <class T>
core::ExtraMember AdjustedEntity::SetupMember() {
  return core::Method<T>("Setup", [](T& self, std::span<automation::Variant>) {
    self.Setup();
    return automation::Variant();
  });
}

template <class T>
core::ExtraMember AdjustedEntity::ReadRowMember(std::string after) {
  return core::Method<T>("ReadRow",
                         [](T& self, std::span<automation::Variant> args) {
                           self.ReadRow(RecordsetArg(core::RequiredArg(args, 0)));
                           return automation::Variant();
                         })
      .After(std::move(after));
}

}  // namespace zv::sitework
