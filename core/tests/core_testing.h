// What the business-object tests share: a fresh database and hive per test
// (the shared fixture) with libcorvane_stage.so registered in that hive, so
// that objects are created by ProgID exactly as a page creates them.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/modtavrin.h"
#include "platform/ado/ado.h"
#include "platform/automation/error.h"
#include "platform/com/server.h"
#include "tests/fixture.h"

namespace zv::core::testing {

// One command as the data layer traced it: its type, text and the names of the
// parameters it sent.
struct TracedCommand {
  std::string type;
  std::string text;
  std::string parameters;  // comma-separated, as sent
};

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

  // The commands that `run` executed, in order, their texts whole (line ends
  // and tabs as blanks).
  std::vector<TracedCommand> Traced(const std::function<void()>& run) {
    std::vector<TracedCommand> commands;
    auto previous = ado::ObserveCommands([&](const ado::ExecutedCommand& e) {
      TracedCommand c;
      c.type = e.type == ado::adCmdStoredProc ? "StoredProc"
               : e.type == ado::adCmdTable    ? "Table"
                                              : "Text";
      for (char ch : e.text) c.text += (ch == '\r' || ch == '\n' || ch == '\t') ? ' ' : ch;
      for (std::size_t i = 0; i < e.parameter_names.size(); ++i)
        c.parameters += (i ? "," : "") + e.parameter_names[i];
      commands.push_back(std::move(c));
    });
    try {
      run();
    } catch (...) {
      ado::ObserveCommands(std::move(previous));
      throw;
    }
    ado::ObserveCommands(std::move(previous));
    return commands;
  }
};

// The error that a call raises (zv::testing::Caught).
using zv::testing::Caught;

}  // namespace zv::core::testing
