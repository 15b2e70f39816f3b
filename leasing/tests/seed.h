// The catalogue options of the leasing tests: the real database folder with
// the rows of leasing_rows.sql seeded after it.
#pragma once

#include <string>

#include "tests/fixture.h"

namespace zv::leasing::testing {

inline zv::testing::DatabaseOptions SeededOptions() {
  zv::testing::DatabaseOptions options;
  options.seed = {zv::testing::SourcePath("leasing/tests/leasing_rows.sql")};
  return options;
}

// The query answering the keys left in one of the leasing tables, comma-separated,
// in key order (a table scan may take any index).
inline std::string KeysLeftQuery(const std::string& table) {
  return "SELECT group_concat(k) FROM (SELECT pk" + table + "ID AS k FROM " + table +
         " ORDER BY 1)";
}

}  // namespace zv::leasing::testing
