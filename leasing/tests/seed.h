// The catalogue options of the leasing tests: the real database folder with
// the rows of leasing_rows.sql seeded after it.
#pragma once

#include "tests/fixture.h"

namespace zv::leasing::testing {

inline zv::testing::DatabaseOptions SeededOptions() {
  zv::testing::DatabaseOptions options;
  options.seed = {zv::testing::SourcePath("leasing/tests/leasing_rows.sql")};
  return options;
}

}  // namespace zv::leasing::testing
