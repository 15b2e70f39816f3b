// The four leasing lists, created by ProgID and called late-bound as a page
// calls them: every loader reaches its own procedure with "@pKey" and gives
// one record per row in row order; their interfaces list the loaders in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "leasing/leasing.h"
#include "leasing/tests/leasing_testing.h"

namespace zv::leasing {
namespace {

using automation::Variant;
using core::EntityCollection;
using core::EntityObject;

// One loader call and the records it must give; key is passed as the argument, except for Load,
// which is called without one.
struct LoaderCase {
  std::string loader;
  std::int32_t key;
  std::vector<std::int32_t> rows;  // the keys of the records, in order
};

// The last loader of each case is also the one used in the failure test, so every list needs at
// least one besides Load.
struct ListCase {
  std::string progid;
  std::vector<LoaderCase> loaders;  // in interface order, Load first
};

// Builds the cases afresh on each call. The expected keys repeat what the seed rows hold and in
// which order the procedures return them, so a change to the seed must be carried over here.
std::vector<ListCase> ListCases() {
  std::vector<ListCase> cases = {
      {"Ziveviza.cPlotPlans", {{"Load", 0, {1, 2, 3}}, {"LoadByfkPropertyID", 10, {1, 2}}}},
      {"Ziveviza.cPlots",
       {{"Load", 0, {3, 1, 2}},
        {"LoadByfkPropertyID", 10, {1, 2}},
        {"LoadByfkPlotPlanID", 3, {3}},
        {"LoadByfkNoteID", 211, {2}},
        {"LoadByfkRoofVendorID", 301, {1}},
        {"LoadByfkRoofManufVendor1ID", 312, {2}},
        {"LoadByfkRoofManufVendor2ID", 303, {1}},
        {"LoadByfkRoofNoteID", 212, {2}},
        {"LoadByfkUtilityNoteID", 203, {1}},
        {"LoadByfkDeliveryAreaNoteID", 214, {2}},
        {"LoadByfkEnvNoteID", 205, {1}}}},
      {"Ziveviza.cTenants",
       {{"Load", 0, {2, 1, 3}},
        {"LoadByfkClientID", 2, {3}},
        {"LoadByfkNoteID", 401, {1}},
        {"LoadbyPropertyID", 10, {2, 1}}}},
  };
  // The first three keyed loaders are written out; the fifteen note loaders follow in the loop
  // below.
  ListCase leases{"Ziveviza.cLeases",
                  {{"Load", 0, {1, 2, 3}},
                   {"LoadByfkTenantID", 2, {2}},
                   {"LoadByfkPlotID", 3, {3}},
                   {"LoadByfkTenantPersonID", 501, {1}}}};
  const char* topics[] = {"CAM",
                          "HVAC",
                          "InteriorPainting",
                          "InteriorPlumbing",
                          "Roof",
                          "Signage",
                          "Storefront",
                          "Structure",
                          "Trash",
                          "Electric",
                          "Gas",
                          "Sewer",
                          "Water"};
  // Lease 1 holds note 600 + k for topic k, lease 2 note 620 + k.
  for (int k = 1; k <= 15; ++k) {
    // The thirteen topics name their columns, while 14 and 15 become the numbered pair: k = 14
    // gives "fkOtherNoteID1" and k = 15 gives "fkOtherNoteID2".
    std::string column = k <= 13 ? std::string("fk") + topics[k - 1] + "NoteID"
                                 : "fkOtherNoteID" + std::to_string(k - 13);
    // Alternates the expected lease, so neighbouring loaders never expect the same row: k = 1 asks
    // for note 621 and finds lease 2, k = 2 asks for note 602 and finds lease 1.
    bool first = k % 2 == 0;
    leases.loaders.push_back({"LoadBy" + column, (first ? 600 : 620) + k, {first ? 1 : 2}});
  }
  cases.push_back(leases);
  return cases;
}

class ListsTest : public testing::LeasingTest {
 protected:
  // Item positions count from 1 to Count inclusive. An item that is not an EntityObject makes the
  // cast throw, which fails the test.
  static std::vector<std::int32_t> Keys(const EntityCollection& list) {
    std::vector<std::int32_t> keys;
    for (std::int32_t i = 1; i <= list.Count(); ++i) {
      keys.push_back(dynamic_cast<EntityObject&>(*list.ItemObject(i)).Key());
    }
    return keys;
  }
};

TEST_F(ListsTest, EveryLoaderReachesItsProcedureAndReadsItsRows) {
  for (const ListCase& c : ListCases()) {
    SCOPED_TRACE(c.progid);
    auto obj = com::CreateObject(c.progid);
    auto& list = dynamic_cast<EntityCollection&>(*obj);
    list.ConnKey("default");
    // One list object runs all its loaders in turn, so each load must replace the rows of the one
    // before and not add to them.
    for (const LoaderCase& l : c.loaders) {
      SCOPED_TRACE(l.loader);
      Variant arg(l.key);
      if (l.loader == "Load") {
        com::CallMethod(*obj, "Load");
      } else {
        com::CallMethod(*obj, l.loader, {arg});
      }
      EXPECT_EQ(Keys(list), l.rows);
      EXPECT_EQ(arg, Variant(l.key));
      // A key that no record carries empties the list.
      if (l.loader != "Load") {
        com::CallMethod(*obj, l.loader, {Variant(-1)});
        EXPECT_EQ(list.Count(), 0);
      }
    }
    // Once the loads are done the list holds neither its command nor its recordset; the records
    // alone remain.
    EXPECT_EQ(list.command(), nullptr);
    EXPECT_EQ(list.recordset(), nullptr);
  }
}

TEST_F(ListsTest, TheInterfacesListTheLoadersInTheirOrder) {
  for (const ListCase& c : ListCases()) {
    SCOPED_TRACE(c.progid);
    auto obj = com::CreateObject(c.progid);
    std::vector<std::string> names;
    for (const com::Member& m : obj->GetClassInfo().members()) {
      // A property's get and put are separate members with one name, so consecutive equal names
      // count once.
      if (names.empty() || names.back() != m.name) names.push_back(m.name);
    }
    std::vector<std::string> expected = {"Item", "Remove", "Count"};
    for (const LoaderCase& l : c.loaders) expected.push_back(l.loader);
    for (const char* tail : {"NewEnum", "ReadRows", "ConnKey", "ConnString"}) {
      expected.push_back(tail);
    }
    EXPECT_EQ(names, expected);
    // "Ziveviza." is nine characters long, so "Ziveviza.cPlots" gives the interface name
    // "_cPlots".
    EXPECT_EQ(obj->GetClassInfo().interface_name(), "_" + c.progid.substr(9));
  }
}

TEST_F(ListsTest, ALoaderPassesItsArgumentUnchangedEvenWhenNegative) {
  // The replaced procedure negates its parameter: -2 arriving unchanged selects lease 2, while a
  // loader that altered the sign would select nothing.
  ReplaceProcedure("Q5_LeasesLoadByfkGasNoteID", "SELECT * FROM Lease WHERE pkLeaseID = -@pKey;");
  cLeases leases;
  leases.RunLoader("LoadByfkGasNoteID", {Variant(-2)});
  ASSERT_EQ(leases.Count(), 1);
  EXPECT_EQ(dynamic_cast<EntityObject&>(*leases.ItemObject(1)).Key(), 2);
}

TEST_F(ListsTest, ItemsCarryTheListsKeyAndTheirRowsValues) {
  auto obj = com::CreateObject("Ziveviza.cTenants");
  auto& tenants = dynamic_cast<EntityCollection&>(*obj);
  tenants.ConnKey("default");
  com::CallMethod(*obj, "LoadbyPropertyID", {Variant(10)});
  ASSERT_EQ(tenants.Count(), 2);
  // Property 10 returns tenant 2 before tenant 1, so the first item is the one whose phone is
  // null.
  auto& first = dynamic_cast<EntityObject&>(*tenants.ItemObject(1));
  EXPECT_EQ(first.ConnKey(), "default");
  EXPECT_EQ(first.Value("Tenant"), Variant("Apothecary"));
  EXPECT_TRUE(first.NullFlag("Phone"));
  EXPECT_EQ(first.Value("Phone"), Variant(""));
  auto& second = dynamic_cast<EntityObject&>(*tenants.ItemObject(2));
  EXPECT_EQ(second.Value("Phone"), Variant("555-0101"));
  EXPECT_FALSE(second.NullFlag("Phone"));
}

TEST_F(ListsTest, OnlyLoadIsTrappedAndLabelled) {
  // The data source is a path under the test's own folder that is not expected to exist, so
  // opening the connection fails.
  const std::string nowhere = "Provider=SQLOLEDB;Data Source=" + (Dir() / "missing").string() +
                              ";Initial Catalog=zodezerided;uid=gzjghdftlh;pwd=x";
  for (const ListCase& c : ListCases()) {
    SCOPED_TRACE(c.progid);
    auto obj = com::CreateObject(c.progid);
    auto& list = dynamic_cast<EntityCollection&>(*obj);
    list.ConnString(nowhere);
    // The sink keeps its entries across the cases, so each case measures from its own starting
    // count.
    std::size_t logged = Sink().entries().size();
    EXPECT_EQ(core::testing::Caught([&] { list.Load(); }).source(), c.progid.substr(10) + ".Load");
    EXPECT_EQ(Sink().entries().size(), logged + 1);
    const std::string& loader = c.loaders.back().loader;
    // A keyed loader's failure still reaches the caller, but with a number other than
    // kComponentFailure and without a new entry in the sink, unlike Load's.
    EXPECT_NE(core::testing::Caught([&] { list.RunLoader(loader, {Variant(1)}); }).number(),
              automation::errors::kComponentFailure);
    EXPECT_EQ(Sink().entries().size(), logged + 1);
    EXPECT_EQ(list.Count(), 0);
  }
}

}  // namespace
}  // namespace zv::leasing
