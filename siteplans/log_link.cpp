#include "siteplans/log_link.h"

namespace zv::siteplans {
namespace {

const core::EntityClass<cLogLink> kLogLink{ItemSpec("cLogLink", "Zv_"), ItemMembers()};
const core::CollectionClass<cLogLinks> kLogLinks{ItemListSpec("cLogLinks", "Zv_"),
                                                 ItemListMembers()};

}  // namespace

cLogLink::cLogLink() : ItemRecord(kLogLink) {}
cLogLinks::cLogLinks() : ItemList(kLogLinks, "Zv_") {}

}  // namespace zv::siteplans
