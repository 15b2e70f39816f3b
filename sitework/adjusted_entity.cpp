/*
 * Runs AdjustSetup after the contract's Setup, so its departures stand before a row is read.
 */
#include "sitework/adjusted_entity.h"

namespace zv::sitework {

void AdjustedEntity::Setup() {
  EntityObject::Setup();
  AdjustSetup();
}

void AdjustedEntity::ReadRow(const ado::RecordsetPtr& rs) {
  if (!setup_done()) Setup();
  EntityObject::ReadRow(rs);
}

}  // namespace zv::sitework
