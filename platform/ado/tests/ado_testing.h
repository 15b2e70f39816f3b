// What the data layer's tests share: a catalogue of the server's test tables
// and procedures, and a stored-procedure command on it.
#pragma once

#include <memory>
#include <string>

#include "platform/ado/ado.h"
#include "tests/fixture.h"

namespace zv::ado {

class ServerDataTest : public zv::testing::DatabaseTest {
 protected:
  zv::testing::DatabaseOptions Options() override { return zv::testing::ServerTestData(); }
  // A command for the procedure on this test's catalogue, or on `connection`.
  CommandPtr Procedure(const std::string& name, const std::string& connection = "") {
    auto cmd = std::make_shared<Command>();
    cmd->ActiveConnection(connection.empty() ? ConnectionString() : connection);
    cmd->CommandType(adCmdStoredProc);
    cmd->CommandText(name);
    return cmd;
  }
};

}  // namespace zv::ado
