// What the business-object tests share: a fresh database and hive per test
// (the shared fixture) with libcorvane_stage.so registered in that hive, so
// that objects are created by ProgID exactly as a page creates them.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/modtavrin.h"
#include "platform/automation/error.h"
#include "platform/com/server.h"
#include "tests/fixture.h"

namespace zv::core::testing {

class CoreTest : public zv::testing::DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    com::ResetFactoryCache();
    ASSERT_EQ(com::RegisterLibrary(ZV_CORE_LIBRARY, true), 0);
  }
  void TearDown() override {
    com::ResetFactoryCache();
    DatabaseTest::TearDown();
  }

  // A client row written straight into the table; answers its key.
  int InsertClient(const std::string& name, bool active = true,
                   const std::string& more_columns = "", const std::string& more_values = "") {
    db().Exec("INSERT INTO Client (Name, IsActive" + more_columns + ") VALUES ('" + name + "', " +
              (active ? "1" : "0") + more_values + ")");
    return std::stoi(db().QueryValue("SELECT max(pkClientID) FROM Client"));
  }

  // Replaces a procedure's body in this test's catalogue (before any command
  // of the test has run, since connections keep what they prepared).
  void ReplaceProcedure(const std::string& name, const std::string& body) {
    db().Exec("UPDATE sys_procedures SET body = '" + DoubleQuotes(body) + "' WHERE name = '" +
              name + "'");
  }
};

// The error that `call` raises; fails the test when it raises none.
inline automation::Error ErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const automation::Error& e) {
    return e;
  }
  ADD_FAILURE() << "no error raised";
  return automation::Error(0, "", "");
}

}  // namespace zv::core::testing
