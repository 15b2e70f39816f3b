// Lighting inspections: one inspection of a site plan by an inspector, for a
// tenant, with its dates; and its lines, one per site item, with a count per
// kind of fixture. The four classes follow the entity and collection
// contracts; cLightingInspections adds the inspection search.
//
// Objects are used by one thread at a time.
#pragma once

#include <cstdint>

#include "core/collection.h"
#include "core/entity.h"
#include "sitework/search.h"

namespace zv::sitework {

class cLightingInspection final : public core::EntityObject {
 public:
  cLightingInspection();

  // The short date of DateInspected, whatever it holds (the zero date too);
  // the flag is not consulted.
  Text FormatDateInspected() const;
  // DateNextInspect cut to its day: its short date read back as a date.
  automation::Date FormatDateNextInspect() const;
};

class cLightingInspections final : public core::EntityCollection {
 public:
  cLightingInspections();

  void LoadByfkPlotID(std::int32_t fkPlotID) {
    RunLoader("LoadByfkPlotID", {automation::Variant(fkPlotID)});
  }
  void LoadByfkNoteID(std::int32_t fkNoteID) {
    RunLoader("LoadByfkNoteID", {automation::Variant(fkNoteID)});
  }
  void LoadByfkTenantID(std::int32_t fkTenantID) {
    RunLoader("LoadByfkTenantID", {automation::Variant(fkTenantID)});
  }
  void LoadByfkTenantPersonID(std::int32_t fkTenantPersonID) {
    RunLoader("LoadByfkTenantPersonID", {automation::Variant(fkTenantPersonID)});
  }
  // The inspection search as "<xml>...</xml>" (the list is left empty): the
  // inspections on the site plans of the client's properties that meet every
  // given criterion. A bad key (ClientID is required) or date raises
  // kBadCriterion before any command is made.
  Text LoadBySearchCriteria(const LightingCriteria& c);
};

class cLightingInspectionItem final : public core::EntityObject {
 public:
  cLightingInspectionItem();
};

class cLightingInspectionItems final : public core::EntityCollection {
 public:
  cLightingInspectionItems();

  // The lines of the site plan's inspections; reports failures under the
  // label of Load, "LightingInspectionItems.Load".
  void LoadbySitePlanID(std::int32_t fkSitePlanID) {
    RunLoader("LoadbySitePlanID", {automation::Variant(fkSitePlanID)});
  }
  void LoadByfkLightingInspectionID(std::int32_t fkLightingInspectionID) {
    RunLoader("LoadByfkLightingInspectionID", {automation::Variant(fkLightingInspectionID)});
  }
};

}  // namespace zv::sitework
