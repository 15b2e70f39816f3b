// Logs: a record that ties one site plan to one log link, with the date it
// was made. cLog follows the entity contract and cLogs the collection
// contract, both over the "Zv_" family of procedures ("Zv_LogLoad",
// "Zv_LogsLoadByfkSitePlanID", ...), with no member of their own.
//
// Objects are used by one thread at a time.
#pragma once

#include <cstdint>

#include "core/collection.h"
#include "core/entity.h"

namespace zv::siteplans {

class cLog final : public core::EntityObject {
 public:
  cLog();
};

class cLogs final : public core::EntityCollection {
 public:
  cLogs();

  // The logs of one site plan, and those of one log link; no handler.
  void LoadByfkSitePlanID(std::int32_t fkSitePlanID) {
    RunLoader("LoadByfkSitePlanID", {automation::Variant(fkSitePlanID)});
  }
  void LoadByfkLogLinkID(std::int32_t fkLogLinkID) {
    RunLoader("LoadByfkLogLinkID", {automation::Variant(fkLogLinkID)});
  }
};

}  // namespace zv::siteplans
