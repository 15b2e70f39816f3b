// What the leasing tests share: the core's fixture (a fresh catalogue and hive
// with the library registered) with the leasing rows of leasing_rows.sql
// seeded into the catalogue.
#pragma once

#include "core/tests/core_testing.h"
#include "leasing/tests/seed.h"

namespace zv::leasing::testing {

class LeasingTest : public core::testing::CoreTest {
 protected:
  zv::testing::DatabaseOptions Options() override { return SeededOptions(); }
};

}  // namespace zv::leasing::testing
