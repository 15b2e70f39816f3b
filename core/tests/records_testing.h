// What the tests of the property, group, subgroup, code-table and note classes
// share: rows written straight into their tables, the trace of the commands an
// operation ran, and the parameters an object's AddParameters assigns.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/entity.h"
#include "core/tests/core_testing.h"
#include "platform/ado/ado.h"
#include "platform/com/object.h"

namespace zv::core::testing {

class RecordsTest : public CoreTest {
 protected:
  // The key of the last row inserted into `table`.
  int LastKey(const std::string& table, const std::string& key) {
    return std::stoi(db().QueryValue("SELECT max(" + key + ") FROM " + table));
  }
  int InsertGroup(int client, const std::string& name) {
    db().Exec("INSERT INTO PropertyGroup (fkClientID, PropertyGroup, DateCreated) VALUES (" +
              std::to_string(client) + ", '" + DoubleQuotes(name) + "', '2020-01-02 00:00:00')");
    return LastKey("PropertyGroup", "pkPropertyGroupID");
  }
  int InsertSubGroup(int group, const std::string& name) {
    db().Exec("INSERT INTO PropertySubGroup (fkPropertyGroupID, PropertySubGroup) VALUES (" +
              std::to_string(group) + ", '" + DoubleQuotes(name) + "')");
    return LastKey("PropertySubGroup", "pkPropertySubGroupID");
  }
  // A property of `client`; group and subgroup 0 store null.
  int InsertProperty(int client, const std::string& name, int group = 0, int subgroup = 0,
                     bool active = true) {
    auto key = [](int k) { return k == 0 ? std::string("NULL") : std::to_string(k); };
    db().Exec(
        "INSERT INTO Property (fkClientID, Property, fkPropertyGroupID, fkPropertySubGroupID, "
        "IsActive) VALUES (" +
        std::to_string(client) + ", '" + DoubleQuotes(name) + "', " + key(group) + ", " +
        key(subgroup) + ", " + (active ? "1" : "0") + ")");
    return LastKey("Property", "pkPropertyID");
  }

  // A command for `procedure` with the object's save parameters assigned.
  std::shared_ptr<ado::Command> SaveCommand(EntityObject& entity, const std::string& procedure) {
    auto cmd = std::make_shared<ado::Command>();
    cmd->ActiveConnection(ConnectionString());
    cmd->CommandType(ado::adCmdStoredProc);
    cmd->CommandText(procedure);
    entity.AddParameters(*cmd);
    return cmd;
  }
  // The names of the parameters AddParameters assigned, sorted.
  static std::vector<std::string> Assigned(ado::Command& cmd) {
    std::vector<std::string> names;
    for (const auto& p : cmd.Parameters().items()) {
      if (p->IsAssigned()) names.push_back(p->Name());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // The names of a class's dispatch members in order, each once.
  static std::vector<std::string> MemberNames(const com::Object& o) {
    std::vector<std::string> names;
    for (const com::Member& m : o.GetClassInfo().members()) {
      if (std::find(names.begin(), names.end(), m.name) == names.end()) names.push_back(m.name);
    }
    return names;
  }
};

// The entity object behind a late-bound reference.
template <class T = EntityObject>
T& As(const ObjectPtr& o) {
  return dynamic_cast<T&>(*o);
}

}  // namespace zv::core::testing
