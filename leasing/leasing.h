// The leasing side of a property: plot plans (the pages of a property's plan
// of its plots), plots (the leasable spaces drawn on them), tenants (the
// companies that lease) and leases (one tenant's lease of one plot), each as
// a record class and a list class.
//
// The classes add nothing to the entity and collection contracts: each is its
// column table, its procedures and its loaders (in the .cpp next to it), and
// a page reaches them by ProgID, "Ziveviza.cPlot" and so on. Objects are used
// by one thread at a time.
#pragma once

#include "core/collection.h"
#include "core/entity.h"

namespace zv::leasing {

// One page of a property's plot plan.
class cPlotPlan final : public core::EntityObject {
 public:
  cPlotPlan();
};

// The plot-plan pages: all, or those of one property (LoadByfkPropertyID).
class cPlotPlans final : public core::EntityCollection {
 public:
  cPlotPlans();
};

// One leasable space of a property, with its meters, roof, delivery area and
// environmental data.
class cPlot final : public core::EntityObject {
 public:
  cPlot();
};

// The plots: all, or by one of the ten keys a plot carries (LoadByfk...).
class cPlots final : public core::EntityCollection {
 public:
  cPlots();
};

// A tenant company of one client.
class cTenant final : public core::EntityObject {
 public:
  cTenant();
};

// The tenants: all, by client, by note, or those leasing on one property
// (LoadbyPropertyID).
class cTenants final : public core::EntityCollection {
 public:
  cTenants();
};

// One tenant's lease of one plot, with its dates and, for each of the fifteen
// lease topics, a note link and a responsibility code.
class cLease final : public core::EntityObject {
 public:
  cLease();
};

// The leases: all, or by tenant, plot, tenant person or one topic's note.
class cLeases final : public core::EntityCollection {
 public:
  cLeases();
};

}  // namespace zv::leasing
