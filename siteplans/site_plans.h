// The site-plan collection: the plans that one procedure returns, as cSitePlan
// objects in row order. Its loaders list all plans, a property's plans (what
// cProperty.oSitePlans hands out), a client's plans and the plans found by an
// image name; each reads its rows with the one reader of cSitePlan that fits
// the columns its procedure returns. It also answers the site-plan search and
// two drop-down lists (the clients, and the properties of one client) as XML
// text, which leaves the list empty.
//
// A collection is used by one thread at a time.
#pragma once

#include <cstdint>

#include "core/collection.h"

namespace zv::siteplans {

using automation::Text;
using automation::Variant;

// The criteria of the site-plan search, each "" when the page leaves it out.
struct SitePlanCriteria {
  Text ImageName{};
  Text IncludeInactive{};  // "" and "0" keep to active plans; anything else finds all
  Text ClientID{};         // a client's key as decimal text
  Text Client{};
  Text Property{};
  Text ClientSiteNumber{};
};

class cSitePlans final : public core::EntityCollection {
 public:
  cSitePlans();

  // Each loader first empties the list, then fills it from its procedure,
  // each row read by the plan's reader that fits the columns the procedure
  // returns. Load reports failures as "SitePlans.Load"; the others have no
  // handler, so a failure reaches the caller as raised, with the list left
  // empty.
  void LoadByfkPropertyID(std::int32_t fkPropertyID) {
    RunLoader("LoadByfkPropertyID", {Variant(fkPropertyID)});
  }
  void LoadByfkClientID(std::int32_t fkClientID) {
    RunLoader("LoadByfkClientID", {Variant(fkClientID)});
  }
  // The plans of the property Tavrin, and of the plan SitePlan, with the
  // image ImageName.
  void LoadByImageName(std::int32_t Tavrin, const Text& ImageName) {
    RunLoader("LoadByImageName", {Variant(Tavrin), Variant(ImageName)});
  }
  void LoadByImageNameandSitePlan(std::int32_t SitePlan, const Text& ImageName) {
    RunLoader("LoadByImageNameandSitePlan", {Variant(SitePlan), Variant(ImageName)});
  }

  // The search as "<xml>...</xml>": at most 1000 small or blank plans with
  // their status, client and property. It empties the list first; a ClientID
  // that is no whole 32-bit number then raises error 13 before any command
  // is made. No handler.
  Text LoadBySearchCriteria(const SitePlanCriteria& criteria);
  // The drop-down lists as "<xml>...</xml>". pkClientID goes to the
  // procedure as text, which takes only a whole number. No handler.
  Text GetClientDropDown();
  Text GetClientPropertyDropDown(const Text& pkClientID);

  // The row loops: one new cSitePlan per row of the recordset field, read by
  // ReadRow (the contract's ReadRows), ReadRowProperty or ReadRow2 of the
  // plan. Errors are skipped.
  void ReadRowsProperty() { ReadRowsWith("ReadRowProperty"); }
  void ReadRows2() { ReadRowsWith("ReadRow2"); }
};

// The SQL text of the search. Free text enters it only inside quoted
// literals with every quote doubled, the client's key only as the decimal
// digits of a checked number (error 13 otherwise).
Text SitePlanSearchSql(const SitePlanCriteria& criteria);

}  // namespace zv::siteplans
