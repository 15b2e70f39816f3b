// soak [operations] [dir]: the pages' roads over and over on one growing
// catalogue, timed per 10,000 operations, to show which operations slow down
// as the tables grow. An operation is one call a page makes of a business
// object: a Save, a Load, a loader or child getter, a search.
//
// Each round makes a client with a property group and two properties, a site
// plan of the first property with a site item on it, a vendor with a part, two
// maintenance-log entries with a vendor part on the second, a person with a
// site login; then it reads them back the way the pages do: the client, its
// groups, a group's properties, the site item's history with each entry's
// parts, the property's site plans, the lines of the vendor part, the
// client's logins. Every tenth round also searches the clients by a fragment of
// a name (a scan by nature: the pattern may match anywhere).
//
// Objects are created by ProgID and used late-bound, as the pages use them.
// The catalogue is made in dir (a fresh temporary folder by default, removed
// at the end) with its login and connection settings in a hive of its own.
// Prints one line per 10,000 operations: operations so far, the wall-clock and
// processor seconds of the last 10,000; at the end, for each kind of
// operation, its mean time in the first and in the last 10,000, the kinds
// that slowed most first. Exits 1 on the first failure.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/machine.h"
#include "platform/automation/conversions.h"
#include "platform/automation/error.h"
#include "platform/com/object.h"
#include "platform/com/server.h"
#include "platform/eventlog/eventlog.h"
#include "platform/sqlserver/catalogue.h"
#include "platform/sqlserver/server.h"

namespace {

namespace fs = std::filesystem;
using namespace zv;
using automation::ObjectPtr;
using automation::Variant;
using Clock = std::chrono::steady_clock;

double ProcessorSeconds() {
  return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

class Soak {
 public:
  explicit Soak(long operations) : target_(operations) { StartChunk(); }

  bool done() const { return count_ >= target_; }

  // Times one operation of a page under its kind and reports every 10,000.
  template <class F>
  auto Time(const std::string& kind, F&& operation) {
    const auto start = Clock::now();
    auto result = operation();
    Timing& t = timings_[kind];
    const int at = chunk_ == 0 ? 0 : 1;
    t.seconds[at] += std::chrono::duration<double>(Clock::now() - start).count();
    ++t.calls[at];
    if (++count_ % kChunk == 0) EndChunk();
    return result;
  }

  ObjectPtr Create(const char* class_name) {
    return com::CreateObject(std::string("Ziveviza.") + class_name);
  }
  // A new record with the values put by name, saved without its reload.
  Variant Save(const char* class_name, const std::vector<std::pair<const char*, Variant>>& values) {
    return Time(std::string(class_name) + ".Save", [&] {
      ObjectPtr o = Create(class_name);
      for (const auto& [name, value] : values) com::PutProperty(*o, name, value);
      return com::CallMethod(*o, "Save", {Variant(false)});
    });
  }
  ObjectPtr Load(const char* class_name, const Variant& key) {
    return Time(std::string(class_name) + ".Load", [&] {
      ObjectPtr o = Create(class_name);
      com::CallMethod(*o, "Load", {key});
      return o;
    });
  }
  ObjectPtr Loader(const char* class_name, const char* loader, const Variant& key) {
    return Time(std::string(class_name) + "." + loader, [&] {
      ObjectPtr list = Create(class_name);
      com::CallMethod(*list, loader, {key});
      return list;
    });
  }
  ObjectPtr Child(com::Object& parent, const char* getter) {
    return Time(parent.GetClassInfo().name() + "." + getter,
                [&] { return com::ToObject(com::GetProperty(parent, getter)); });
  }

  // The kinds of operation, those that ran slower in the last 10,000 than in
  // the first the most first.
  void ReportKinds() const {
    std::vector<std::pair<std::string, const Timing*>> kinds;
    for (const auto& [kind, t] : timings_)
      if (t.calls[0] > 0 && t.calls[1] > 0) kinds.emplace_back(kind, &t);
    std::sort(kinds.begin(), kinds.end(),
              [](const auto& a, const auto& b) { return a.second->Growth() > b.second->Growth(); });
    std::printf("\n%-48s %10s %10s %7s\n", "operation", "first ms", "last ms", "ratio");
    for (const auto& [kind, t] : kinds)
      std::printf("%-48s %10.3f %10.3f %7.2f\n", kind.c_str(), t->Mean(0) * 1e3, t->Mean(1) * 1e3,
                  t->Growth());
  }

  void Round() {
    ++rounds_;
    const std::string n = std::to_string(rounds_);
    const Variant client = Save("cClient", {{"Name", "Client " + n},
                                            {"Address1", n + " Main St"},
                                            {"City", "Springfield"},
                                            {"State", "IL"},
                                            {"IsActive", true}});
    const Variant group =
        Save("cPropertyGroup", {{"fkClientID", client}, {"PropertyGroup", "Group " + n}});
    const Variant property = Save("cProperty", {{"fkClientID", client},
                                                {"fkPropertyGroupID", group},
                                                {"Property", "Plaza " + n},
                                                {"City", "Springfield"}});
    Save("cProperty", {{"fkClientID", client}, {"Property", "Depot " + n}});
    const Variant site_plan = Time("cSitePlan.SaveSitePlanWithoutImage", [&] {
      ObjectPtr plan = Create("cSitePlan");
      return com::CallMethod(
          *plan, "SaveSitePlanWithoutImage",
          {Variant(automation::ToText(property)), Variant(automation::ToText(client)),
           Variant("Site"), Variant("S-" + n)});
    });
    const Variant site_item = Save("cSiteItem", {{"fkSitePlanID", site_plan}, {"fkItemID", item_}});
    const Variant vendor =
        Save("cVendor", {{"fkClientID", client}, {"Name", "Vendor " + n}, {"IsActive", true}});
    const Variant part = Save("cPart", {{"fkClientID", client},
                                        {"PartDescription", "Lamp " + n},
                                        {"fkcrSitePlanType", "Site"},
                                        {"IsActive", true}});
    const Variant vendor_part =
        Save("cVendorPart", {{"fkVendorID", vendor}, {"fkPartID", part}, {"VendorPrice", "12.50"}});
    auto log = [&](const char* status, const std::string& what) {
      return Save("cLogMaint", {{"fkSitePlanID", site_plan},
                                {"fkSiteItemID", site_item},
                                {"fkVendorID", vendor},
                                {"MaintDate", "4/2/2024"},
                                {"crStatus", status},
                                {"MaintDescription", what}});
    };
    log("Closed", "Painted pole " + n);
    const Variant relamp = log("Open", "Replaced lamp " + n);
    Save("cLogMaintVendorPart", {{"fkLogMaintID", relamp},
                                 {"fkVendorPartID", vendor_part},
                                 {"Quantity", "1"},
                                 {"Amount", "12.50"}});
    const Variant person = Save("cPerson", {{"fkClientID", client},
                                            {"FirstName", "Pat"},
                                            {"LastName", "Person " + n},
                                            {"IsActive", true}});
    Save("cSiteUser", {{"fkPersonID", person},
                       {"fkClientID", client},
                       {"Login", "user" + n},
                       {"IsActive", true}});

    // The pages read it all back.
    ObjectPtr loaded = Load("cClient", client);
    Child(*loaded, "oPropertyGroups");
    Loader("cPropertys", "LoadByfkPropertyGroupIDNotSubGrouped", group);
    ObjectPtr item = Load("cSiteItem", site_item);
    ObjectPtr history = Child(*item, "oLogMaints");
    com::ForEach(*history, [&](const Variant& entry) {
      Child(*com::ToObject(entry), "oLogMaintVendorParts");
    });
    ObjectPtr loaded_property = Load("cProperty", property);
    Child(*loaded_property, "oSitePlans");
    Loader("cLogMaintVendorParts", "LoadByfkVendorPartID", vendor_part);
    Loader("cSiteUsers", "LoadByfkClientID", client);
    if (rounds_ % 10 == 0) {
      Time("cClients.LoadBySearchCriteria", [&] {
        ObjectPtr clients = Create("cClients");
        return com::CallMethod(*clients, "LoadBySearchCriteria",
                               {Variant("Client " + n.substr(1))});
      });
    }
  }

  void Prepare() {
    EnsureSitePlanType();
    item_ = Save("cItem", {{"Item", "Light pole"}, {"IsActive", true}});
  }

 private:
  static constexpr int kChunk = 10000;
  // Seconds and calls of one kind of operation in the first 10,000 [0] and in
  // the 10,000 that ran last [1].
  struct Timing {
    double seconds[2] = {0, 0};
    long calls[2] = {0, 0};
    double Mean(int i) const { return calls[i] ? seconds[i] / calls[i] : 0; }
    double Growth() const { return Mean(0) > 0 ? Mean(1) / Mean(0) : 0; }
  };
  void StartChunk() {
    chunk_wall_ = Clock::now();
    chunk_cpu_ = ProcessorSeconds();
  }
  void EndChunk() {
    std::printf("%8ld operations  %7.2f s wall  %7.2f s processor  per %d  (%d rounds)\n", count_,
                std::chrono::duration<double>(Clock::now() - chunk_wall_).count(),
                ProcessorSeconds() - chunk_cpu_, kChunk, rounds_);
    std::fflush(stdout);
    ++chunk_;
    // From here on [1] holds the 10,000 now starting; after the last one it
    // keeps what it holds.
    if (count_ >= target_) return;
    for (auto& entry : timings_) {
      entry.second.seconds[1] = 0;
      entry.second.calls[1] = 0;
    }
    StartChunk();
  }
  void EnsureSitePlanType() {
    Save("cCommonXref", {{"CodeGroup", "SitePlanType"},
                         {"Code", "Site"},
                         {"Decode", "Site plan"},
                         {"Active", true}});
  }
  long target_;
  long count_ = 0;
  int rounds_ = 0;
  Variant item_;
  int chunk_ = 0;
  Clock::time_point chunk_wall_;
  double chunk_cpu_ = 0;
  std::map<std::string, Timing> timings_;
};

}  // namespace

int main(int argc, char** argv) {
  const long operations = argc > 1 ? std::atol(argv[1]) : 100000;
  bool temporary = argc <= 2;
  fs::path dir;
  if (temporary) {
    std::string pattern = (fs::temp_directory_path() / "zv-soak-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return 1;
    dir = pattern;
  } else {
    dir = fs::absolute(argv[2]);
    fs::create_directories(dir);
  }
  int status = 0;
  try {
    bench::SetUpMachine(dir);
    Soak soak(operations);
    const auto start = Clock::now();
    soak.Prepare();
    while (!soak.done()) soak.Round();
    std::printf("total %.2f s for %ld operations\n",
                std::chrono::duration<double>(Clock::now() - start).count(), operations);
    soak.ReportKinds();
  } catch (const automation::Error& e) {
    std::fprintf(stderr, "soak: %s\n", e.description().c_str());
    status = 1;
  }
  if (temporary) {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  return status;
}
