// What the site-work tests share: the core's fixture (a fresh catalogue and
// hive with the library registered) with the rows of sitework_rows.sql seeded
// into the catalogue, and a few helpers to read search results.
#pragma once

#include <set>
#include <string>

#include "core/entity.h"
#include "core/tests/core_testing.h"
#include "platform/ado/ado.h"

namespace zv::sitework::testing {

class SiteworkTest : public core::testing::CoreTest {
 protected:
  zv::testing::DatabaseOptions Options() override {
    zv::testing::DatabaseOptions options;
    options.seed = {zv::testing::SourcePath("sitework/tests/sitework_rows.sql")};
    return options;
  }

  // The parameters that an entity's AddParameters assigns on a command of
  // its save procedure.
  std::set<std::string> Assigned(core::EntityObject& entity, const std::string& procedure) {
    ado::Command cmd;
    cmd.ActiveConnection(ConnectionString());
    cmd.CommandType(ado::adCmdStoredProc);
    cmd.CommandText(procedure);
    entity.AddParameters(cmd);
    std::set<std::string> names;
    for (const auto& p : cmd.Parameters().items()) {
      if (p->IsAssigned()) names.insert(p->Name());
    }
    return names;
  }
};

// The values of one attribute over every element of a search result, as
// numbers (the keys of the rows found); the search order is not fixed.
inline std::set<int> Keys(const std::string& xml, const std::string& attribute) {
  std::set<int> keys;
  const std::string marker = " " + attribute + "=\"";
  for (std::size_t at = xml.find(marker); at != std::string::npos; at = xml.find(marker, at + 1)) {
    keys.insert(std::stoi(xml.substr(at + marker.size())));
  }
  return keys;
}

}  // namespace zv::sitework::testing
