// The client record and the client collection: the companies on whose behalf
// the properties are managed. cClient follows the entity contract with text
// dates and adds its address fragments, its child collections and SaveLogo;
// cClients follows the collection contract and adds the client search.
//
// Objects are used by one thread at a time.
#pragma once

#include <cstdint>

#include "core/collection.h"
#include "core/entity.h"

namespace zv::core {

class cClient final : public EntityObject {
 public:
  cClient();

  // The main address as an HTML fragment (lines joined with "<br>"; each
  // field's text escaped).
  Text FormatAddress() const;
  // The billing address the same way, without a country line.
  Text FormatBillingAddress() const;
  // Saves the logo text of the client ClientID and stores the key that the
  // procedure answers; CompanyLogo and its flag are left alone. Failures
  // report as "Client.DoSaveLogo"; late-bound, both arguments are required
  // (one left out is error 449 at the call, not reported).
  std::int32_t SaveLogo(const Text& ClientID, const Text& CompanyLogo);
};

class cClients final : public EntityCollection {
 public:
  cClients();

  void LoadByName(const Text& Client) { RunLoader("LoadByName", {Variant(Client)}); }
  // The client search as "<xml>...</xml>": the first 1000 clients whose names
  // contain Client (its wildcards keep their meaning), only active ones unless
  // IncludeInactive is other than "" and "0".
  Text LoadBySearchCriteria(const Text& Client = "", const Text& IncludeInactive = "");
};

// The SQL text of the client search. The caller's text enters it only inside a
// quoted literal with every quote doubled.
Text ClientSearchSql(const Text& Client, const Text& IncludeInactive);

}  // namespace zv::core
