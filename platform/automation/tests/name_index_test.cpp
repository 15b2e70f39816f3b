// The name index every layer looks names up in.
#include "platform/automation/name_index.h"

#include <gtest/gtest.h>

namespace zv::automation {
namespace {

TEST(NameIndexTest, FindsWithoutRegardToCaseAndTheFirstOfEqualNames) {
  NameIndex index({"@Key", "Name", "NAME", "pkClientID", "@Key`", "BillingPostalCode"});
  struct Case {
    const char* name;
    std::int32_t at;
  } cases[] = {
      {"@Key", 0},
      {"@KEY", 0},
      {"name", 1},
      {"Name", 1},
      {"PKCLIENTID", 3},
      {"@Key`", 4},
      {"`Key", -1},  // hashes as "@Key" does, but is another name
      {"billingpostalcode", 5},
      {"BillingPostalCod", -1},
      {"", -1},
      {"@Ke", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(index.Find(c.name), c.at) << c.name;
  EXPECT_EQ(NameIndex().Find("x"), -1);
}

}  // namespace
}  // namespace zv::automation
