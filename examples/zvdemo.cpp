// zvdemo <dir>: the roads of the pages, as they walk them, on the embedded
// default. Creates the database, its login and the registry hive in <dir>
// (once; a second run reuses them, and sets up what of them is missing),
// registers libcorvane_stage.so, then
// creates "Ziveviza.cClient" by ProgID, sets its properties late-bound,
// saves it, loads it into a fresh object, shows its address fragment and
// searches the clients as XML; lists the client's properties by group; draws
// a site plan of one property with a site item on it, logs two pieces of a
// vendor's work on that site item and shows its maintenance history; lists
// the property's site plans with their image maps and highlight markers.
// Every run adds its own records. Run from the build tree it uses the source
// tree's database/ and the library built beside it; installed, those of its
// prefix. A registry hive that holds a line the registry cannot read is
// refused before anything is written.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/automation/conversions.h"
#include "platform/automation/error.h"
#include "platform/com/object.h"
#include "platform/com/server.h"
#include "platform/files/built_or_installed.h"
#include "platform/files/owner_only.h"
#include "platform/registry/registry.h"
#include "platform/sqlserver/catalogue.h"
#include "platform/sqlserver/server.h"

namespace fs = std::filesystem;
using namespace zv;
using automation::ObjectPtr;
using automation::Variant;

namespace {

// What the demo uses from the build tree when it runs there, or from its
// prefix once installed: `installed` is relative to the program's folder.
std::string BuiltOrInstalled(const char* built, const char* installed) {
  return files::BuiltOrInstalled(ZV_BUILD_BIN_DIR, built, installed).string();
}

// The embedded default in dir: catalogue, login and the settings of "default",
// whatever of them is missing (a run killed early, a hive of its own, a
// catalogue made by hand).
void PrepareDatabase(const fs::path& dir) {
  const auto catalogue = sqlserver::CataloguePath(dir.string(), sqlserver::kDefaultCatalog);
  const sqlserver::SetUpResult done = sqlserver::SetUpDefault(
      dir.string(),
      sqlserver::SchemaFolder(BuiltOrInstalled(ZV_SCHEMA_DIR, ZV_INSTALLED_SCHEMA_DIR)),
      sqlserver::WhenThere::kComplete);
  std::cout << "database   " << catalogue;
  switch (done) {
    case sqlserver::SetUpResult::kCreated:
      std::cout << " (created, login " << sqlserver::kDefaultLogin << ")\n";
      break;
    case sqlserver::SetUpResult::kFound:
      std::cout << " (exists)\n";
      break;
    case sqlserver::SetUpResult::kCompleted:
      std::cout << " (exists; login " << sqlserver::kDefaultLogin
                << " given a new password, connection settings written)\n";
      break;
  }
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

// A new object of progid with the values put by name, saved; answers its key.
Variant Save(const char* progid, const std::vector<std::pair<const char*, Variant>>& values) {
  ObjectPtr o = com::CreateObject(progid);
  for (auto& [name, value] : values) com::PutProperty(*o, name, value);
  return com::CallMethod(*o, "Save");
}

// Answers the key of the property "Harbour Mall".
Variant WalkPropertyPage(const Variant& client_key) {
  // 6. The client's groups, subgroups and properties, as a page sets them up.
  Variant east =
      Save("Ziveviza.cPropertyGroup", {{"fkClientID", client_key}, {"PropertyGroup", "East"}});
  Variant mall = Save("Ziveviza.cPropertySubGroup",
                      {{"fkPropertyGroupID", east}, {"PropertySubGroup", "Mall"}});
  Variant harbour_mall = Save("Ziveviza.cProperty", {{"fkClientID", client_key},
                                                     {"fkPropertyGroupID", east},
                                                     {"fkPropertySubGroupID", mall},
                                                     {"Property", "Harbour Mall"},
                                                     {"Address1", "1 Quay Rd"},
                                                     {"City", "Springfield"},
                                                     {"State", "IL"}});
  Save("Ziveviza.cProperty",
       {{"fkClientID", client_key}, {"fkPropertyGroupID", east}, {"Property", "East Depot"}});
  Save("Ziveviza.cProperty", {{"fkClientID", client_key}, {"Property", "Head Office"}});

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
  std::cout << "dropdown   "
            << Show(com::CallMethod(*list, "GetPropertyDropDownbyClient",
                                    {Variant(automation::ToText(client_key))}))
            << "\n";
  ObjectPtr sublist = com::CreateObject("Ziveviza.cPropertySubGroups");
  std::cout << "dropdown   "
            << Show(com::CallMethod(*sublist, "LoadByfkClientIDfkPropertyGroupID",
                                    {client_key, east}))
            << "\n";
  return harbour_mall;
}

// The site-plan types of the demo's plans, each in the code table once: the
// plan lists show the type's text beside its code.
void EnsureSitePlanTypes(const std::vector<std::pair<const char*, const char*>>& types) {
  ObjectPtr known = com::CreateObject("Ziveviza.cCommonXrefs");
  com::CallMethod(*known, "LoadByCodeGroup", {Variant("SitePlanType")});
  std::vector<std::string> codes;
  com::ForEach(*known, [&](const Variant& entry) {
    codes.push_back(Show(com::GetProperty(*com::ToObject(entry), "Code")));
  });
  for (auto& [code, text] : types) {
    if (std::ranges::find(codes, code) != codes.end()) continue;
    Save("Ziveviza.cCommonXref",
         {{"CodeGroup", "SitePlanType"}, {"Code", code}, {"Decode", text}, {"Active", true}});
  }
}

// The plan and the site item on it that the site-plan pages hand each other.
struct SitePlanKeys {
  Variant plan;
  Variant site_item;
};

// One rectangle of the plan's image map, leading to the site item's log (site
// item 0: to the plan's maintenance history).
void DrawLink(const Variant& plan, const Variant& site_item, const char* coords) {
  Save("Ziveviza.cSitePlanLink",
       {{"fkSitePlanID", plan}, {"fkSiteItemID", site_item}, {"Coords", coords}});
}

SitePlanKeys WalkSitePlanDrawing(const Variant& client_key, const Variant& property_key) {
  // 9. The pages store two plans of the property from their forms' texts,
  // the site plan with its uploaded image and a lighting plan still without.
  EnsureSitePlanTypes({{"Site", "Site plan"}, {"Lighting", "Lighting plan"}});
  const Variant client(automation::ToText(client_key));
  const Variant property(automation::ToText(property_key));
  ObjectPtr plan = com::CreateObject("Ziveviza.cSitePlan");
  Variant key = com::CallMethod(*plan, "SaveSitePlanWithoutImage",
                                {property, client, Variant("Site"), Variant("H-12")});
  com::CallMethod(
      *plan, "SaveEditImage",
      {Variant(automation::ToText(key)), Variant("harbour-site.png"), Variant("800x600")});
  com::CallMethod(*plan, "SaveSitePlanWithoutImage",
                  {property, client, Variant("Lighting"), Variant("H-12L")});
  std::cout << "site plan  saved pksiteplanid = " << Show(key) << " (Site, harbour-site.png)\n";

  // 10. The drawing page places a light pole on the site plan and puts two
  // rectangles on it: one to the pole's maintenance log, one (site item 0)
  // to the plan's maintenance history; then it marks two spots.
  Variant pole =
      Save("Ziveviza.cItem",
           {{"Item", "Light pole"}, {"LinkWidth", 20}, {"LinkHeight", 20}, {"IsActive", true}});
  Variant site_item = Save("Ziveviza.cSiteItem", {{"fkSitePlanID", key}, {"fkItemID", pole}});
  DrawLink(key, site_item, "10,20,110,60");
  DrawLink(key, 0, "200,40,260,90");
  com::CallMethod(
      *plan, "SaveHighlight",
      {key, Variant("LEFT: 120px; TOP: 45px LEFT: 300px; TOP: 80px"), Variant(""), Variant("")});
  std::cout << "site item  saved pkSiteItemID = " << Show(site_item)
            << " (Light pole), linked at 10,20,110,60\n";
  return {key, site_item};
}

void WalkMaintenanceHistory(const Variant& client_key, const SitePlanKeys& site) {
  // 11. The maintenance pages: a vendor of the client with a part it
  // supplies, two pieces of its work on the light pole, the part used on the
  // second.
  Variant vendor = Save("Ziveviza.cVendor", {{"fkClientID", client_key},
                                             {"Name", "Bright Electric"},
                                             {"Phone", "217-555-0100"},
                                             {"IsActive", true}});
  Variant part = Save("Ziveviza.cPart", {{"fkClientID", client_key},
                                         {"PartDescription", "LED lamp 150W"},
                                         {"fkcrSitePlanType", "Site"},
                                         {"IsActive", true}});
  Variant vendor_part = Save("Ziveviza.cVendorPart", {{"fkVendorID", vendor},
                                                      {"fkPartID", part},
                                                      {"VendorNumber", "BE-150"},
                                                      {"VendorPrice", "42.50"}});
  auto log = [&](const char* date, const char* status, const char* description) {
    return Save("Ziveviza.cLogMaint", {{"fkSitePlanID", site.plan},
                                       {"fkSiteItemID", site.site_item},
                                       {"fkVendorID", vendor},
                                       {"MaintDate", date},
                                       {"crStatus", status},
                                       {"MaintDescription", description}});
  };
  log("3/5/2024", "Closed", "Painted pole");
  Variant relamp = log("4/2/2024", "Open", "Replaced lamp");
  Save("Ziveviza.cLogMaintVendorPart", {{"fkLogMaintID", relamp},
                                        {"fkVendorPartID", vendor_part},
                                        {"Quantity", "1"},
                                        {"Amount", "42.50"}});
  std::cout << "vendor     saved pkVendorID = " << Show(vendor)
            << " (Bright Electric), part LED lamp 150W as vendor part " << Show(vendor_part)
            << "\n";

  // 12. The history page loads the site item and walks its log, newest first.
  ObjectPtr item = com::CreateObject("Ziveviza.cSiteItem");
  com::CallMethod(*item, "Load", {site.site_item});
  ObjectPtr history = com::ToObject(com::GetProperty(*item, "oLogMaints"));
  std::cout << "history    site item " << Show(site.site_item) << " ("
            << Show(com::GetProperty(*item, "Item"))
            << "), log entries: " << Show(com::GetProperty(*history, "Count")) << "\n";
  com::ForEach(*history, [](const Variant& e) {
    ObjectPtr entry = com::ToObject(e);
    ObjectPtr parts = com::ToObject(com::GetProperty(*entry, "oLogMaintVendorParts"));
    std::cout << "  " << Show(com::GetProperty(*entry, "FormatMaintDate")) << "  " << std::left
              << std::setw(8) << Show(com::GetProperty(*entry, "crStatus"))
              << Show(com::GetProperty(*entry, "Vendor")) << "  "
              << Show(com::GetProperty(*entry, "MaintDescription")) << "  "
              << Show(com::GetProperty(*parts, "Count")) << " vendor part(s)\n";
  });
}

void WalkSitePlans(const Variant& property_key) {
  // 13. The property page lists the property's plans, each with its image
  // map; the viewing page embeds a plan's highlight markers beside it.
  ObjectPtr property = com::CreateObject("Ziveviza.cProperty");
  com::CallMethod(*property, "Load", {property_key});
  ObjectPtr plans = com::ToObject(com::GetProperty(*property, "oSitePlans"));
  std::cout << "site plans " << Show(com::GetProperty(*property, "Property")) << ": "
            << Show(com::GetProperty(*plans, "Count")) << " plan(s)\n";
  auto or_none = [](const Variant& v) {
    std::string text = Show(v);
    return text.empty() ? std::string("(none)") : text;
  };
  com::ForEach(*plans, [&](const Variant& p) {
    ObjectPtr plan = com::ToObject(p);
    const Variant key = com::GetProperty(*plan, "pksiteplanid");
    std::cout << "  plan     " << Show(key) << "  " << Show(com::GetProperty(*plan, "crType"))
              << " (" << Show(com::GetProperty(*plan, "crtypedesc")) << "), image "
              << or_none(com::GetProperty(*plan, "ImageName")) << "\n"
              << "  map      " << or_none(com::GetProperty(*plan, "ImageMapString")) << "\n";
    com::CallMethod(*plan, "LoadHighlight", {key});
    std::cout << "  markers  " << or_none(com::GetProperty(*plan, "HighlightString")) << "\n";
  });
}

}  // namespace

constexpr char kUsage[] =
    "usage: zvdemo <dir>\n"
    "Walks the roads of the pages on the embedded default in <dir>: creates its\n"
    "database, login and registry hive there (once), registers the business\n"
    "library and saves, loads and searches records through it.\n";

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h") {
      std::cout << kUsage;
      return 0;
    }
  }
  // An option is never taken for the folder (a folder whose name starts with
  // '-' can be named ./-name).
  if (argc != 2 || argv[1][0] == '-' || argv[1][0] == '\0') {
    std::cerr << kUsage;
    return 2;
  }
  registry::RegSetUpForProgram("zvdemo");
  try {
    const fs::path dir = fs::absolute(argv[1]);
    files::MakeOwnerOnlyFolders(dir);  // it holds the catalogue and the hive
    // The hive of this demo lives beside its database unless the caller chose one.
    if (std::getenv("ZV_REGISTRY") == nullptr) {
      setenv("ZV_REGISTRY", (dir / "registry.reg").c_str(), 1);
    }
    std::cout << "registry   " << std::getenv("ZV_REGISTRY") << "\n";
    PrepareDatabase(dir);
    const std::string library = BuiltOrInstalled(ZV_CORE_LIBRARY, ZV_INSTALLED_CORE_LIBRARY);
    std::string why;
    if (com::RegisterLibrary(library, true, &why) != 0) {
      std::cerr << "zvdemo: could not register " << library << ": " << why << "\n";
      return 1;
    }
    std::cout << "registered " << library << "\n\n";
    const Variant client = WalkOneRequest();
    const Variant property = WalkPropertyPage(client);
    std::cout << "\n";
    const SitePlanKeys site = WalkSitePlanDrawing(client, property);
    WalkMaintenanceHistory(client, site);
    WalkSitePlans(property);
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
