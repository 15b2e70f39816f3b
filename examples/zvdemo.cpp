// zvdemo <dir>: the road of one request, as a page walks it, on the embedded
// default. Creates the database, its login and the registry hive in <dir>
// (once; a second run reuses them), registers libcorvane_stage.so, then
// creates "Ziveviza.cClient" by ProgID, sets its properties late-bound,
// saves it, loads it into a fresh object, shows its address fragment and
// searches the clients as XML.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "platform/automation/conversions.h"
#include "platform/automation/error.h"
#include "platform/com/object.h"
#include "platform/com/server.h"
#include "platform/sqlserver/catalogue.h"
#include "platform/sqlserver/server.h"

namespace fs = std::filesystem;
using namespace zv;
using automation::ObjectPtr;
using automation::Variant;

namespace {

// The embedded default in dir: catalogue, login and the settings of "default".
void PrepareDatabase(const fs::path& dir) {
  const auto catalogue = sqlserver::CataloguePath(dir.string(), sqlserver::kDefaultCatalog);
  if (fs::exists(catalogue)) {
    std::cout << "database   " << catalogue << " (exists)\n";
    return;
  }
  sqlserver::CreateCatalogue(dir.string(), sqlserver::kDefaultCatalog,
                             sqlserver::SchemaFolder(ZV_SCHEMA_DIR));
  const std::string password = sqlserver::GeneratePassword();
  sqlserver::SetLogin(dir.string(), sqlserver::kDefaultCatalog, sqlserver::kDefaultLogin, password);
  sqlserver::ConfigureConnection(dir.string(), "default", password);
  std::cout << "database   " << catalogue << " (created, login " << sqlserver::kDefaultLogin
            << ")\n";
}

std::string Show(const Variant& v) {
  return v.IsNull() ? "Null" : automation::ToText(v);
}

// The road of one request; answers the saved client's key.
Variant WalkOneRequest() {
  // 1. The page creates the client by ProgID and sets its properties by name.
  ObjectPtr client = com::CreateObject("Ziveviza.cClient");
  com::PutProperty(*client, "Name", "Harbour & Sons <Estates>");
  com::PutProperty(*client, "Address1", "12 Main St");
  com::PutProperty(*client, "Address2", "Suite 5");
  com::PutProperty(*client, "City", "Springfield");
  com::PutProperty(*client, "State", "IL");
  com::PutProperty(*client, "PostalCode", "62701");
  com::PutProperty(*client, "Country", "USA");
  com::PutProperty(*client, "Email", "office@harbour.example");
  com::PutProperty(*client, "IsActive", true);

  // 2. Save answers the new key and reloads the record.
  Variant key = com::CallMethod(*client, "Save");
  std::cout << "saved      pkClientID = " << Show(key) << "\n";

  // 3. Another page loads it by key.
  ObjectPtr loaded = com::CreateObject("Ziveviza.cClient");
  com::CallMethod(*loaded, "Load", {key});
  std::cout << "loaded     Name = " << Show(com::GetProperty(*loaded, "Name")) << "\n"
            << "           Email = " << Show(com::GetProperty(*loaded, "Email")) << "\n"
            << "           Address2_Null = " << Show(com::GetProperty(*loaded, "Address2_Null"))
            << ", Fax_Null = " << Show(com::GetProperty(*loaded, "Fax_Null")) << "\n"
            << "           DateCreated = " << Show(com::GetProperty(*loaded, "DateCreated"))
            << " (FormatDateCreated " << Show(com::GetProperty(*loaded, "FormatDateCreated"))
            << ")\n";
  std::cout << "address    " << Show(com::GetProperty(*loaded, "FormatAddress")) << "\n";

  // 4. The search grid: active clients whose names hold "Harbour", as XML.
  ObjectPtr clients = com::CreateObject("Ziveviza.cClients");
  Variant xml = com::CallMethod(*clients, "LoadBySearchCriteria", {Variant("Harbour")});
  std::cout << "search     " << Show(xml) << "\n";

  // 5. The list page walks every client.
  com::CallMethod(*clients, "Load");
  std::cout << "list       " << Show(com::GetProperty(*clients, "Count")) << " client(s):";
  com::ForEach(*clients, [](const Variant& item) {
    std::cout << " [" << Show(com::GetProperty(*com::ToObject(item), "pkClientID")) << "] "
              << Show(com::GetProperty(*com::ToObject(item), "Name")) << ";";
  });
  std::cout << "\n";
  return key;
}

// The page that lists a client's properties by group and subgroup, late-bound,
// through the client's, group's and subgroup's child getters.
// The names of the properties in a cPropertys, joined with ", ".
std::string PropertyNames(com::Object& list) {
  std::string names;
  com::ForEach(list, [&](const Variant& item) {
    if (!names.empty()) names += ", ";
    names += Show(com::GetProperty(*com::ToObject(item), "Property"));
  });
  return names.empty() ? "-" : names;
}

void WalkPropertyPage(const Variant& client_key) {
  // 6. The client's groups, subgroups and properties, as a page sets them up.
  auto save = [](const char* progid, std::vector<std::pair<const char*, Variant>> values) {
    ObjectPtr o = com::CreateObject(progid);
    for (auto& [name, value] : values) com::PutProperty(*o, name, value);
    return com::CallMethod(*o, "Save");
  };
  Variant east = save("Ziveviza.cPropertyGroup", {{"fkClientID", client_key}, {"PropertyGroup", "East"}});
  Variant mall = save("Ziveviza.cPropertySubGroup", {{"fkPropertyGroupID", east}, {"PropertySubGroup", "Mall"}});
  save("Ziveviza.cProperty", {{"fkClientID", client_key}, {"fkPropertyGroupID", east},
                              {"fkPropertySubGroupID", mall}, {"Property", "Harbour Mall"},
                              {"Address1", "1 Quay Rd"}, {"City", "Springfield"}, {"State", "IL"}});
  save("Ziveviza.cProperty", {{"fkClientID", client_key}, {"fkPropertyGroupID", east},
                              {"Property", "East Depot"}});
  save("Ziveviza.cProperty", {{"fkClientID", client_key}, {"Property", "Head Office"}});

  // 7. The page: the client's groups, each group's own properties and
  // subgroups, each subgroup's properties, then the ungrouped ones.
  ObjectPtr client = com::CreateObject("Ziveviza.cClient");
  com::CallMethod(*client, "Load", {client_key});
  ObjectPtr groups = com::ToObject(com::GetProperty(*client, "oPropertyGroups"));
  std::cout << "properties " << Show(com::GetProperty(*groups, "Count")) << " group(s)\n";
  com::ForEach(*groups, [](const Variant& g) {
    ObjectPtr group = com::ToObject(g);
    ObjectPtr own = com::CreateObject("Ziveviza.cPropertys");
    com::CallMethod(*own, "LoadByfkPropertyGroupIDNotSubGrouped",
                    {com::GetProperty(*group, "pkPropertyGroupID")});
    std::cout << "  group    " << Show(com::GetProperty(*group, "PropertyGroup")) << ": "
              << PropertyNames(*own) << "\n";
    ObjectPtr subs = com::ToObject(com::GetProperty(*group, "oPropertySubGroups"));
    com::ForEach(*subs, [](const Variant& s) {
      ObjectPtr sub = com::ToObject(s);
      ObjectPtr props = com::ToObject(com::GetProperty(*sub, "oPropertys"));
      std::cout << "    sub    " << Show(com::GetProperty(*sub, "PropertySubGroup")) << ": "
                << PropertyNames(*props) << "\n";
      com::ForEach(*props, [](const Variant& p) {
        std::cout << "           " << Show(com::GetProperty(*com::ToObject(p), "FormatAddress"))
                  << "\n";
      });
    });
  });
  ObjectPtr loose = com::CreateObject("Ziveviza.cPropertys");
  com::CallMethod(*loose, "LoadByfkClientIDNotGrouped", {client_key});
  std::cout << "  no group " << PropertyNames(*loose) << "\n";

  // 8. The drop-downs of the page, as XML.
  ObjectPtr list = com::CreateObject("Ziveviza.cPropertys");
  std::cout << "dropdown   " << Show(com::CallMethod(*list, "GetPropertyDropDownbyClient",
                                                     {Variant(automation::ToText(client_key))}))
            << "\n";
  ObjectPtr sublist = com::CreateObject("Ziveviza.cPropertySubGroups");
  std::cout << "dropdown   " << Show(com::CallMethod(*sublist, "LoadByfkClientIDfkPropertyGroupID",
                                                     {client_key, east}))
            << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: zvdemo <dir>\n";
    return 2;
  }
  try {
    const fs::path dir = fs::absolute(argv[1]);
    fs::create_directories(dir);
    // The hive of this demo lives beside its database unless the caller chose one.
    if (std::getenv("ZV_REGISTRY") == nullptr) {
      setenv("ZV_REGISTRY", (dir / "registry.reg").c_str(), 1);
    }
    std::cout << "registry   " << std::getenv("ZV_REGISTRY") << "\n";
    PrepareDatabase(dir);
    if (com::RegisterLibrary(ZV_CORE_LIBRARY, true) != 0) {
      std::cerr << "zvdemo: could not register " << ZV_CORE_LIBRARY << "\n";
      return 1;
    }
    std::cout << "registered " << ZV_CORE_LIBRARY << "\n\n";
    WalkPropertyPage(WalkOneRequest());
    return 0;
  } catch (const automation::Error& e) {
    std::cerr << "zvdemo: error " << automation::Hex(e.number()) << " from " << e.source() << ": "
              << e.description() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "zvdemo: " << e.what() << "\n";
    return 1;
  }
}
