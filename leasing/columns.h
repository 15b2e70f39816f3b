// Column groups that several leasing records share, each in the order in
// which the records list them. Plain values, safe to call from any thread.
#pragma once

#include <string>
#include <vector>

#include "core/columns.h"

namespace zv::leasing {

// Address1 to Country, then BillingAddress1 to BillingCountry: twelve
// nullable texts.
inline std::vector<core::Column> AddressColumns() {
  std::vector<core::Column> columns;
  for (const char* prefix : {"", "Billing"}) {
    for (const char* part : {"Address1", "Address2", "City", "State", "PostalCode", "Country"}) {
      columns.push_back(core::col::String(std::string(prefix) + part).Nullable());
    }
  }
  return columns;
}

// DateActiveChanged, DateChanged, DateCreated: the bookkeeping dates, without
// a null flag.
inline std::vector<core::Column> BookkeepingDates() {
  return {core::col::DateValue("DateActiveChanged"), core::col::DateValue("DateChanged"),
          core::col::DateValue("DateCreated")};
}

// Joins column groups into one table, in the order given.
inline std::vector<core::Column> Join(std::initializer_list<std::vector<core::Column>> groups) {
  std::vector<core::Column> all;
  for (const auto& g : groups) all.insert(all.end(), g.begin(), g.end());
  return all;
}

}  // namespace zv::leasing
