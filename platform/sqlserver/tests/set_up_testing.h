// What the tests of setting a folder up look at in the registry: a connection
// key's values, and whether the default key lets a page in. Header-only, for
// the server's tests and the tools' alike.
#pragma once

#include <filesystem>
#include <string>

#include "platform/automation/error.h"
#include "platform/registry/registry.h"
#include "platform/sqlserver/catalogue.h"
#include "platform/sqlserver/server.h"

namespace zv::sqlserver::testing {

// The value `name` of HKEY_LOCAL_MACHINE\SOFTWARE\Tavrin\<key>, or "(none)".
inline std::string ConnectionKeyValue(const std::string& key, const std::string& name) {
  using namespace registry;
  HKEY h = 0;
  if (RegOpenKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tavrin\\" + key, &h) != ERROR_SUCCESS)
    return "(none)";
  std::string value = "(none)";
  RegQueryValue(h, name, &value);
  RegCloseKey(h);
  return value;
}

// Whether the key "default" names dir and logs in to its catalogue, as a page would.
inline bool DefaultKeyLogsIn(const std::filesystem::path& dir) {
  if (ConnectionKeyValue("default", "Server") != dir.string()) return false;
  try {
    Connection::Open(
        {dir.string(), kDefaultCatalog, kDefaultLogin, ConnectionKeyValue("default", "Password")});
    return true;
  } catch (const automation::Error&) {
    return false;
  }
}

}  // namespace zv::sqlserver::testing
