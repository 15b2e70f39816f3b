// zvsiteplandemo <dir>: a site plan as the pages use it, on the embedded
// default in <dir> (the database, its login and the hive are created on the
// first run and reused after). Creates "Ziveviza.cSitePlan" by ProgID, saves a
// new plan and its image from the pages' texts, draws two links on it through
// "Ziveviza.cSitePlanLink", and shows the plan's image map and its highlight
// markers as the page embeds them.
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

void PrepareDatabase(const fs::path& dir) {
  if (fs::exists(sqlserver::CataloguePath(dir.string(), sqlserver::kDefaultCatalog))) return;
  sqlserver::CreateCatalogue(dir.string(), sqlserver::kDefaultCatalog,
                             sqlserver::SchemaFolder(ZV_SCHEMA_DIR));
  const std::string password = sqlserver::GeneratePassword();
  sqlserver::SetLogin(dir.string(), sqlserver::kDefaultCatalog, sqlserver::kDefaultLogin, password);
  sqlserver::ConfigureConnection(dir.string(), "default", password);
}

Variant DrawLink(const Variant& plan, int site_item, const char* coords) {
  ObjectPtr link = com::CreateObject("Ziveviza.cSitePlanLink");
  com::PutProperty(*link, "fkSitePlanID", plan);
  com::PutProperty(*link, "fkSiteItemID", site_item);
  com::PutProperty(*link, "Coords", coords);
  return com::CallMethod(*link, "Save");
}

void ShowSitePlan() {
  // The pages store a new plan of property 1 of client 7 from their forms'
  // texts, then its uploaded image.
  ObjectPtr plan = com::CreateObject("Ziveviza.cSitePlan");
  Variant key = com::CallMethod(*plan, "SaveSitePlanWithoutImage",
                                {Variant("1"), Variant("7"), Variant("Site"), Variant("H-12")});
  com::CallMethod(
      *plan, "SaveEditImage",
      {Variant(automation::ToText(key)), Variant("harbour-site.png"), Variant("800x600")});
  std::cout << "saved      pksiteplanid = " << automation::ToText(key) << "\n";

  // The drawing page puts two rectangles on it: one to a site item's log,
  // one (site item 0) to the plan's maintenance history.
  DrawLink(key, 42, "10,20,110,60");
  DrawLink(key, 0, "200,40,260,90");
  com::CallMethod(
      *plan, "SaveHighlight",
      {key, Variant("LEFT: 120px; TOP: 45px LEFT: 300px; TOP: 80px"), Variant(""), Variant("")});

  // The viewing page loads the plan and embeds its fragments as they come.
  ObjectPtr view = com::CreateObject("Ziveviza.cSitePlan");
  com::CallMethod(*view, "Load", {key});
  com::CallMethod(*view, "LoadHighlight", {key});
  std::cout << "image      " << automation::ToText(com::GetProperty(*view, "ImageName")) << "\n"
            << "image map  " << automation::ToText(com::GetProperty(*view, "ImageMapString"))
            << "\n"
            << "markers    " << automation::ToText(com::GetProperty(*view, "HighlightString"))
            << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: zvsiteplandemo <dir>\n";
    return 2;
  }
  try {
    const fs::path dir = fs::absolute(argv[1]);
    fs::create_directories(dir);
    if (std::getenv("ZV_REGISTRY") == nullptr) {
      setenv("ZV_REGISTRY", (dir / "registry.reg").c_str(), 1);
    }
    PrepareDatabase(dir);
    if (com::RegisterLibrary(ZV_CORE_LIBRARY, true) != 0) {
      std::cerr << "zvsiteplandemo: could not register " << ZV_CORE_LIBRARY << "\n";
      return 1;
    }
    ShowSitePlan();
    return 0;
  } catch (const automation::Error& e) {
    std::cerr << "zvsiteplandemo: error " << automation::Hex(e.number()) << " from " << e.source()
              << ": " << e.description() << "\n";
    return 1;
  } catch (const std::exception& e) {
    std::cerr << "zvsiteplandemo: " << e.what() << "\n";
    return 1;
  }
}
