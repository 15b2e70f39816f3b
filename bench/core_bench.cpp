// Micro figures of the collection load, for profiling its layers one at a time
// (the table of ratios comes from row_bench, see scripts/bench):
//   BM_ClientsLoad      cClients.Load of 10,000 clients (one cClient per row,
//                       created by ProgID) vs BM_RawClientsRead, the same rows
//                       read into plain structs with the SQLite API;
//   BM_RecordsetOnly    the data layer's share of the load: the procedure's
//                       rows in a client-side recordset, no objects.
// Nothing here writes, so the benchmarks may run in any order.
//
// Wall time on a busy machine wanders; instruction counts do not. One pass of
// a load or of the raw read runs out of line (LoadClientsOnce,
// ReadRawClientsOnce), so that callgrind can count exactly one:
//   valgrind --tool=callgrind --toggle-collect='*LoadClientsOnce*'
//       bin/core_bench --benchmark_filter='BM_ClientsLoad$' --benchmark_min_time=0.001
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <string>
#include <vector>

#include "core/client.h"
#include "platform/com/server.h"
#include "platform/sqlserver/server.h"
#include "tests/fixture.h"

namespace {

using zv::automation::Variant;
constexpr int kClients = 10000;

struct ClientRow {
  int pkClientID = 0, fkNoteID = 0, fkPersonID = 0;
  std::string Name, ContactFirstName, ContactLastName, Address1, Address2, City, State, PostalCode,
      Country, BillingAddress1, BillingAddress2, BillingCity, BillingState, BillingPostalCode,
      BillingCountry, Phone, PhoneExt, Fax, Email, InvoiceEmail, Website;
  bool IsActive = false;
  std::string CompanyLogo, DateActiveChanged, DateChanged, DateCreated;
};

constexpr const char* kSelect =
    "SELECT pkClientID, fkNoteID, fkPersonID, Name, ContactFirstName, ContactLastName, Address1, "
    "Address2, City, State, PostalCode, Country, BillingAddress1, BillingAddress2, BillingCity, "
    "BillingState, BillingPostalCode, BillingCountry, Phone, PhoneExt, Fax, Email, InvoiceEmail, "
    "Website, IsActive, CompanyLogo, DateActiveChanged, DateChanged, DateCreated FROM Client "
    "ORDER BY Name, pkClientID";

std::string ColumnText(sqlite3_stmt* s, int i) {
  const unsigned char* t = sqlite3_column_text(s, i);
  return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
}

// One database for the whole run: 10,000 clients with every address filled.
zv::testing::TestDatabase& Database() {
  static auto* db = [] {
    auto* d = new zv::testing::TestDatabase();
    d->Exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
        "INSERT INTO Client (fkNoteID, Name, ContactFirstName, ContactLastName, Address1, City, "
        "State, PostalCode, Country, BillingAddress1, BillingCity, BillingState, "
        "BillingPostalCode, Phone, Email, Website, IsActive, DateActiveChanged, DateChanged, "
        "DateCreated) SELECT i, 'Client ' || printf('%05d', i), 'Ann', 'Smith', i || ' Main St', "
        "'Springfield', 'IL', '62701', 'USA', 'PO Box ' || i, 'Springfield', 'IL', '62702', "
        "'217-555-0100', 'c' || i || '@example.com', 'www.example.com', 1, "
        "'2020-01-02 00:00:00', '2021-03-04 05:06:07', '2019-05-06 00:00:00' FROM n");
    zv::com::ResetFactoryCache();
    zv::com::RegisterLibrary(ZV_CORE_LIBRARY, true);
    return d;
  }();
  return *db;
}

// One cClients.Load, the list released at the end.
[[gnu::noinline]] std::int32_t LoadClientsOnce() {
  zv::core::cClients list;
  list.Load();
  return list.Count();
}

void BM_ClientsLoad(benchmark::State& state) {
  Database();
  // The first load opens this thread's pooled connection (a login check that
  // costs more than the rows), loads the library and learns the procedure;
  // every later load finds them. Time only those.
  LoadClientsOnce();
  for (auto _ : state) {
    const std::int32_t count = LoadClientsOnce();
    if (count != kClients) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(count);
  }
  state.SetItemsProcessed(state.iterations() * kClients);
}
BENCHMARK(BM_ClientsLoad)->Unit(benchmark::kMillisecond);

// The share of the data layer: the same procedure opened as a client-side
// recordset, with no objects made.
void BM_RecordsetOnly(benchmark::State& state) {
  Database();
  for (auto _ : state) {
    auto cmd = std::make_shared<zv::ado::Command>();
    cmd->ActiveConnection(Database().connection_string());
    cmd->CommandType(zv::ado::adCmdStoredProc);
    cmd->CommandText("Q5_ClientsLoad");
    zv::ado::Recordset rs;
    rs.CursorLocation(zv::ado::adUseClient);
    rs.Open(cmd, Variant::Missing(), zv::ado::adOpenForwardOnly, zv::ado::adLockReadOnly);
    if (rs.RecordCount() != kClients) state.SkipWithError("wrong count");
  }
  state.SetItemsProcessed(state.iterations() * kClients);
}
BENCHMARK(BM_RecordsetOnly)->Unit(benchmark::kMillisecond);

// One pass of the raw read: every row into a struct, the rows released at the end.
[[gnu::noinline]] std::size_t ReadRawClientsOnce(sqlite3_stmt* stmt) {
  std::vector<ClientRow> rows;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    ClientRow r;
    r.pkClientID = sqlite3_column_int(stmt, 0);
    r.fkNoteID = sqlite3_column_int(stmt, 1);
    r.fkPersonID = sqlite3_column_int(stmt, 2);
    std::string* texts[] = {&r.Name,
                            &r.ContactFirstName,
                            &r.ContactLastName,
                            &r.Address1,
                            &r.Address2,
                            &r.City,
                            &r.State,
                            &r.PostalCode,
                            &r.Country,
                            &r.BillingAddress1,
                            &r.BillingAddress2,
                            &r.BillingCity,
                            &r.BillingState,
                            &r.BillingPostalCode,
                            &r.BillingCountry,
                            &r.Phone,
                            &r.PhoneExt,
                            &r.Fax,
                            &r.Email,
                            &r.InvoiceEmail,
                            &r.Website};
    for (int i = 0; i < 21; ++i) *texts[i] = ColumnText(stmt, 3 + i);
    r.IsActive = sqlite3_column_int(stmt, 24) != 0;
    r.CompanyLogo = ColumnText(stmt, 25);
    r.DateActiveChanged = ColumnText(stmt, 26);
    r.DateChanged = ColumnText(stmt, 27);
    r.DateCreated = ColumnText(stmt, 28);
    rows.push_back(std::move(r));
  }
  sqlite3_reset(stmt);
  benchmark::DoNotOptimize(rows.data());
  return rows.size();
}

void BM_RawClientsRead(benchmark::State& state) {
  sqlite3* db = zv::sqlserver::OpenCatalogueFile(Database().catalogue_path().string(), false);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, kSelect, -1, &stmt, nullptr);
  // Fills this connection's page cache, as the load's first pass fills its own.
  ReadRawClientsOnce(stmt);
  for (auto _ : state) {
    if (ReadRawClientsOnce(stmt) != kClients) state.SkipWithError("wrong count");
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * kClients);
}
BENCHMARK(BM_RawClientsRead)->Unit(benchmark::kMillisecond);

}  // namespace
