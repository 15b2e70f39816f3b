// The machine a program of the benchmarks sets up for itself, outside the
// tests' fixture: in dir, a catalogue of the system's schema with its login,
// the connection settings of the key "default", and the business-object
// library registered, in a registry hive and an event log of dir's own. The
// program defines ZV_SCHEMA_DIR and ZV_CORE_LIBRARY.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/automation/error.h"
#include "platform/com/server.h"
#include "platform/sqlserver/catalogue.h"

namespace zv::bench {

// Answers the login's password; throws automation::Error when a step fails.
inline std::string SetUpMachine(const std::filesystem::path& dir) {
  ::setenv("ZV_REGISTRY", (dir / "registry.reg").c_str(), 1);
  ::setenv("ZV_EVENTLOG", (dir / "events.log").c_str(), 1);
  sqlserver::CreateCatalogue(dir.string(), sqlserver::kDefaultCatalog,
                             sqlserver::SchemaFolder(ZV_SCHEMA_DIR));
  const std::string password = sqlserver::GeneratePassword();
  sqlserver::SetLogin(dir.string(), sqlserver::kDefaultCatalog, sqlserver::kDefaultLogin,
                      password);
  sqlserver::ConfigureConnection(dir.string(), "default", password);
  std::string why;
  if (com::RegisterLibrary(ZV_CORE_LIBRARY, true, &why) != 0)
    throw automation::Error(automation::errors::kFail, "bench",
                            "the library does not register: " + why);
  return password;
}

}  // namespace zv::bench
