#include "tests/fixture.h"

#include <sqlite3.h>
#include <stdlib.h>

#include <cstdlib>

#include "platform/ado/ado.h"
#include "platform/sqlserver/catalogue.h"
#include "platform/sqlserver/server.h"

namespace zv::testing {

namespace fs = std::filesystem;

fs::path SourcePath(const std::string& relative) {
  if (const char* root = std::getenv("ZV_SOURCE_DIR"); root && *root)
    return fs::path(root) / relative;
  return fs::path(ZV_SOURCE_ROOT) / relative;
}

fs::path SchemaDir() {
  return SourcePath("database");
}

TestDatabase::TestDatabase(const DatabaseOptions& options)
    : catalog_(sqlserver::kDefaultCatalog), uid_(sqlserver::kDefaultLogin) {
  std::string pattern = (fs::temp_directory_path() / "zvdb-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
  if (const char* reg = std::getenv("ZV_REGISTRY")) {
    had_registry_ = true;
    previous_registry_ = reg;
  }
  ::setenv("ZV_REGISTRY", (dir_ / "registry.reg").c_str(), 1);
  sink_ = std::make_shared<eventlog::MemorySink>();
  previous_sink_ = eventlog::SetSink(sink_);

  sqlserver::CatalogueSources sources;
  if (options.with_schema) sources = sqlserver::SchemaFolder(SchemaDir());
  auto add = [](auto& to, const auto& from) { to.insert(to.end(), from.begin(), from.end()); };
  add(sources.tables, options.tables);
  add(sources.procedures, options.procedures);
  add(sources.seed, options.seed);
  sqlserver::CreateCatalogue(dir_.string(), catalog_, sources);
  password_ = sqlserver::GeneratePassword();
  sqlserver::SetLogin(dir_.string(), catalog_, uid_, password_);
  sqlserver::ConfigureConnection(dir_.string(), "default", password_);
  connection_string_ = sqlserver::ConnectionString(dir_.string(), catalog_, uid_, password_);
}

TestDatabase::~TestDatabase() {
  // Connections this thread keeps open would hold the deleted files.
  ado::ResetCaches();
  eventlog::SetSink(previous_sink_);
  if (had_registry_) {
    ::setenv("ZV_REGISTRY", previous_registry_.c_str(), 1);
  } else {
    ::unsetenv("ZV_REGISTRY");
  }
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

fs::path TestDatabase::catalogue_path() const {
  return sqlserver::CataloguePath(dir_.string(), catalog_);
}

void TestDatabase::Exec(const std::string& sql) const {
  sqlite3* db = sqlserver::OpenCatalogueFile(catalogue_path().string(), false);
  char* message = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  std::string text = message ? message : "";
  sqlite3_free(message);
  sqlite3_close(db);
  if (rc != SQLITE_OK) sqlserver::Fail(text);
}

std::vector<std::vector<std::string>> TestDatabase::Query(const std::string& sql) const {
  sqlite3* db = sqlserver::OpenCatalogueFile(catalogue_path().string(), false);
  sqlite3_stmt* stmt = nullptr;
  std::vector<std::vector<std::string>> rows;
  int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
  while (rc == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
    auto& row = rows.emplace_back();
    for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
      const unsigned char* t = sqlite3_column_text(stmt, c);
      row.emplace_back(t ? reinterpret_cast<const char*>(t) : "NULL");
    }
  }
  std::string message = sqlite3_errmsg(db);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  if (rc != SQLITE_OK) sqlserver::Fail(message);
  return rows;
}

std::string TestDatabase::QueryValue(const std::string& sql) const {
  auto rows = Query(sql);
  return rows.empty() || rows[0].empty() ? "" : rows[0][0];
}

}  // namespace zv::testing
