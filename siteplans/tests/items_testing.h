// What the tests of the site-plan collection, items, site items, attributes
// and log classes share: the core's records fixture (a fresh catalogue and
// hive with the library registered, command traces) with the rows of
// site_rows.sql seeded, and a skip for the classes another part of the
// library brings.
#pragma once

#include <string>

#include "core/classes.h"
#include "core/tests/records_testing.h"

namespace zv::siteplans::testing {

using automation::ObjectPtr;
using automation::Text;
using automation::Variant;

class SiteClassesTest : public core::testing::RecordsTest {
 protected:
  zv::testing::DatabaseOptions Options() override {
    zv::testing::DatabaseOptions options;
    options.seed = {zv::testing::SourcePath("siteplans/tests/site_rows.sql")};
    return options;
  }
  static ObjectPtr Create(const std::string& class_name) {
    return com::CreateObject(core::ProgId(class_name));
  }
  // A connection string that names a folder with no catalogue: every command
  // on it fails.
  std::string BrokenConnection() const {
    return "Provider=SQLOLEDB;Data Source=" + (Dir() / "missing").string() +
           ";Initial Catalog=zodezerided;uid=gzjghdftlh;pwd=x";
  }
};

// Skips the test while a class that another part of the library defines is
// not built into it yet.
#define ZV_REQUIRE_CLASS(name)                                \
  do {                                                        \
    if (::zv::core::FindClass("Ziveviza." name) == nullptr) { \
      GTEST_SKIP() << name " is not part of the library yet"; \
    }                                                         \
  } while (false)

}  // namespace zv::siteplans::testing
