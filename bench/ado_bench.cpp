// Reading 10,000 rows of a stored procedure through Command, Recordset and
// Fields, against the same rows read with the raw SQLite API, in one run.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "platform/ado/ado.h"
#include "platform/automation/conversions.h"
#include "platform/sqlserver/server.h"
#include "tests/fixture.h"

namespace {

using namespace zv;

constexpr int kRows = 10000;

// One catalogue for the whole run: a table of typed columns and the procedure
// that answers it.
zv::testing::TestDatabase& Database() {
  // Built on the first call and never deleted, so both benchmarks read the same rows.
  static zv::testing::TestDatabase* db = [] {
    zv::testing::DatabaseOptions options;
    options.with_schema = false;
    auto* d = new zv::testing::TestDatabase(options);
    // Values differ from row to row: row 2 gets 'row number 2', a Price of 24690 and Active 0.
    d->Exec(
        "CREATE TABLE Row (pkRowID INTEGER PRIMARY KEY, Name VARCHAR(50) COLLATE TSQL, "
        "Price MONEY, Active BIT, Created DATETIME);"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        std::to_string(kRows) +
        ") INSERT INTO Row SELECT i, 'row number ' || i, i * 12345, i % 2, "
        "'2024-01-01 12:00:00' FROM n;"
        "INSERT INTO sys_procedures VALUES ('Bench_RowsLoad', '', "
        "'SELECT pkRowID, Name, Price, Active, Created FROM Row ORDER BY pkRowID;');");
    return d;
  }();
  return *db;
}

void BM_AdoRecordset(benchmark::State& state) {
  // Fetched before the loop, so that building the catalogue is not timed. Everything from the new
  // Command to Close is.
  const std::string connection = Database().connection_string();
  for (auto _ : state) {
    auto cmd = std::make_shared<ado::Command>();
    cmd->ActiveConnection(connection);
    cmd->CommandType(ado::adCmdStoredProc);
    cmd->CommandText("Bench_RowsLoad");
    auto rs = std::make_shared<ado::Recordset>();
    rs->CursorLocation(ado::adUseClient);
    rs->Open(cmd, automation::Variant::Missing(), ado::adOpenForwardOnly, ado::adLockReadOnly, -1);
    // The totals use every value read and go to DoNotOptimize, so the compiler cannot drop the
    // reads.
    std::int64_t sum = 0;
    std::size_t chars = 0;
    // As a row reader does: every field by name on every row.
    for (; !rs->Eof(); rs->MoveNext()) {
      ado::Fields& f = rs->Fields();
      sum += f["pkRowID"].Value().as<std::int32_t>();
      chars += f["Name"].Value().as<std::string>().size();
      sum += f["Price"].Value().as<automation::Currency>().scaled;
      sum += f["Active"].Value().as<bool>() ? 1 : 0;
      // The cast drops the time of day: noon on 2024-01-01 is serial 45292.5 and adds 45292.
      sum += static_cast<std::int64_t>(f["Created"].Value().as<automation::Date>().serial);
    }
    rs->Close();
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(chars);
  }
  // Turns the time per pass into rows per second, at 10,000 rows a pass.
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_AdoRecordset)->Unit(benchmark::kMillisecond);

void BM_RawSqlite(benchmark::State& state) {
  // The connection is opened once, outside the timing, while the statement is prepared and
  // finalized in every pass.
  sqlite3* db =
      sqlserver::OpenCatalogueFile(Database().catalogue_path().string(), /*create=*/false);
  for (auto _ : state) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT pkRowID, Name, Price, Active, Created FROM Row ORDER BY pkRowID",
                       -1, &stmt, nullptr);
    std::int64_t sum = 0;
    std::size_t chars = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      sum += sqlite3_column_int(stmt, 0);
      // Builds a string just to take its size, so that the raw side pays for a copy of the name
      // too.
      chars += std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1))).size();
      sum += sqlite3_column_int64(stmt, 2);
      sum += sqlite3_column_int(stmt, 3);
      // SQLite hands the date over as text, so the raw side includes the parsing. A text that does
      // not parse adds 0.
      auto date =
          automation::ParseDate(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 4)));
      sum += static_cast<std::int64_t>(date ? date->serial : 0);
    }
    sqlite3_finalize(stmt);
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(chars);
  }
  // Each pass has finalized its statement by now; sqlite3_close refuses a connection that still
  // has one open.
  sqlite3_close(db);
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_RawSqlite)->Unit(benchmark::kMillisecond);

}  // namespace
