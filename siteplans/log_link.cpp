/*
 * Reuses the item specs and late-bound members under the "Zv_" prefix, so a column added to
 * ItemSpec reaches cLogLink too.
 */
#include "siteplans/log_link.h"

namespace zv::siteplans {
namespace {

const core::EntityClass<cLogLink> kLogLink{ItemSpec("cLogLink", "Zv_")};
const core::CollectionClass<cLogLinks> kLogLinks{ItemListSpec("cLogLinks", "Zv_"),
                                                 ItemListMembers()};

}  // namespace

cLogLink::cLogLink() : ItemRecord(kLogLink) {}
cLogLinks::cLogLinks() : ItemList(kLogLinks) {}

}  // namespace zv::siteplans
