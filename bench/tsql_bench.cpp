// The client search of 1,000 rows through the T-SQL translator (translate,
// run on SQLite, FOR XML AUTO) against the same rows read with the raw SQLite
// API and written as XML by hand. The ratio of the two is the translator's
// cost over the database's own.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>

#include "platform/sqlserver/tsql/tests/schema_db.h"
#include "platform/sqlserver/tsql/tests/search_texts.h"

namespace {

namespace tsql = zv::sqlserver::tsql;

// Built on the first call and deliberately never deleted, so no destructor runs at exit. Each
// benchmark calls this before its timed loop, which keeps the 1,000 inserts out of the
// measurements and gives both searches the same rows.
tsql::testing::SchemaDb& Db() {
  static tsql::testing::SchemaDb* db = [] {
    auto* d = new tsql::testing::SchemaDb;
    std::string values;
    // 7919 shares no factor with 1000, so the remainders are 0 to 999, each once: row 1 gets 919,
    // row 2 gets 838, row 1000 gets 0. The names are thus distinct and not in key order, which
    // leaves the ORDER BY real sorting to do, and the ampersand gives the escaping work in every
    // row.
    for (int i = 1; i <= 1000; ++i)
      values += (i > 1 ? "," : "") + std::string("(") + std::to_string(i) + ", 'Client " +
                std::to_string(i * 7919 % 1000) + " & Sons', 1)";
    d->Exec("INSERT INTO Client (pkClientID, Name, IsActive) VALUES " + values);
    return d;
  }();
  return *db;
}

void Escape(std::string* out, const char* text) {
  for (const char* p = text; *p; ++p) {
    switch (*p) {
      case '&':
        *out += "&amp;";
        break;
      case '<':
        *out += "&lt;";
        break;
      case '>':
        *out += "&gt;";
        break;
      case '"':
        *out += "&quot;";
        break;
      default:
        out->push_back(*p);
    }
  }
}

void BM_ClientSearchTranslated(benchmark::State& state) {
  tsql::testing::SchemaDb& db = Db();
  const std::string text = tsql::testing::ClientSearch("", "");
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string xml = db.Run(text).xml;
    bytes = xml.size();
    benchmark::DoNotOptimize(xml.data());
  }
  state.counters["xml_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ClientSearchTranslated)->Unit(benchmark::kMicrosecond);

void BM_ClientSearchRawSqlite(benchmark::State& state) {
  sqlite3* db = Db().handle();
  // TSQL is not one of SQLite's built-in collations, so this statement compiles only on a
  // connection where it has been registered; hence the handle of the shared database.
  const char* sql =
      "SELECT DISTINCT pkClientID, Name, CASE WHEN IsActive = 1 THEN 'active' ELSE 'inactive' END "
      "FROM Client WHERE IsActive = 1 ORDER BY Name COLLATE TSQL LIMIT 1000";
  std::size_t bytes = 0;
  for (auto _ : state) {
    sqlite3_stmt* stmt = nullptr;
    // Prepared and finalized inside the loop, so that compiling the statement counts in every
    // iteration.
    sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    std::string xml;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      xml += "<Client pkClientID=\"" + std::to_string(sqlite3_column_int(stmt, 0)) + "\" Client=\"";
      // SQLite's text pointer lasts only until the next step or finalize, so the value is copied
      // into the XML at once.
      Escape(&xml, reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)));
      xml += "\" Status=\"";
      xml += reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2));
      xml += "\"/>";
    }
    sqlite3_finalize(stmt);
    bytes = xml.size();
    benchmark::DoNotOptimize(xml.data());
  }
  // Size of the last iteration's XML; set beside the other search's counter, it shows whether both
  // produced the same amount of output.
  state.counters["xml_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ClientSearchRawSqlite)->Unit(benchmark::kMicrosecond);

// Times translation alone, with nothing executed. The text is a different search from the one
// above, so this time cannot be subtracted from the client search's.
void BM_TranslateOnly(benchmark::State& state) {
  tsql::testing::SchemaDb& db = Db();
  const std::string text = tsql::testing::LogMaintSearch(
      tsql::testing::LogMaintSearchKind::General,
      {"7", "Created", "20030101", "20031231", "3", "a'b", "p", "c", "v", "s"});
  for (auto _ : state) benchmark::DoNotOptimize(tsql::Translate(text, db.catalog()));
}
BENCHMARK(BM_TranslateOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
