// Column groups that several leasing records share, each in the order in
// which the records list them. Plain values, safe to call from any thread.
#pragma once

#include <string>
#include <vector>

#include "core/columns.h"

namespace zv::leasing {

using core::col::AddressColumns;
using core::col::Join;

// DateActiveChanged, DateChanged, DateCreated: the bookkeeping dates, without
// a null flag.
inline std::vector<core::Column> BookkeepingDates() {
  return {core::col::DateValue("DateActiveChanged"), core::col::DateValue("DateChanged"),
          core::col::DateValue("DateCreated")};
}

}  // namespace zv::leasing
