// The shared test fixture: every test that needs the database gets a fresh
// temporary directory with its own registry hive, a catalogue built from the
// real database/ folder (plus any files of the test's own), a login with a
// random password, the connection settings for the key "default", and an
// in-memory event log.
//
// The catalogue of a set of files is built once and kept in the build tree
// (test-catalogues/, named by a hash of the files' contents and of the server
// library that built it); each test gets a copy of that file, so what one test
// writes to its catalogue no other test sees. The kept catalogue carries its
// login, hashed once at the server's own strength when the catalogue is built;
// its password lies beside it (<catalogue>.password, owner-only).
//
// TestDatabase is the plain helper (usable outside GoogleTest); DatabaseTest
// is the GoogleTest fixture built on it. Each instance owns its directory and
// removes it when it ends; it sets ZV_REGISTRY for the process while it lives,
// so instances must not overlap in time within one process (ctest runs test
// processes in parallel, each with its own directories).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/automation/error.h"
#include "platform/eventlog/eventlog.h"
#include "platform/sqlserver/catalogue.h"

namespace zv::testing {

struct DatabaseOptions {
  // Use the real schema and procedures of database/ (else only the extra files).
  bool with_schema = true;
  std::vector<std::filesystem::path> tables;      // extra table files, after the schema's
  std::vector<std::filesystem::path> procedures;  // extra procedure files
  std::vector<std::filesystem::path> seed;        // extra seed files
};

// The repository's database/ folder (ZV_SOURCE_DIR/database when that is set).
std::filesystem::path SchemaDir();
// A file next to a test: ZV_SOURCE_DIR/<relative>, else the compiled-in source root.
std::filesystem::path SourcePath(const std::string& relative);

// The server's own test tables and procedures (platform/sqlserver/tests/data),
// without the system's schema.
inline DatabaseOptions ServerTestData() {
  DatabaseOptions o;
  o.with_schema = false;
  o.tables = {SourcePath("platform/sqlserver/tests/data/tables.sql")};
  o.procedures = {SourcePath("platform/sqlserver/tests/data/procedures.sql")};
  return o;
}

// The error that f raises; a test failure, and an empty error, when it raises none.
template <class F>
automation::Error Caught(F&& f) {
  try {
    f();
  } catch (const automation::Error& e) {
    return e;
  }
  ADD_FAILURE() << "no error was raised";
  return automation::Error(0, "", "");
}

// The catalogue files the options name, in load order.
sqlserver::CatalogueSources SourcesOf(const DatabaseOptions& options);

// The catalogue built from sources, kept in cache_dir: built there on first use
// (under a lock on cache_dir/build.lock, to a temporary name renamed into place,
// so processes that start at once build it once), found there after. It holds
// the fixture's login, whose password lies beside it in <file>.password (owner
// only). Never open the answered file for writing: copy it. Throws what
// CreateCatalogue throws for files that do not load; nothing is kept then.
std::filesystem::path CachedCatalogue(const sqlserver::CatalogueSources& sources,
                                      const std::filesystem::path& cache_dir);
// The build tree's cache folder (test-catalogues/ in the build folder).
std::filesystem::path CatalogueCacheDir();

class TestDatabase {
 public:
  explicit TestDatabase(const DatabaseOptions& options = {});
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  const std::filesystem::path& dir() const noexcept { return dir_; }
  const std::string& catalog() const noexcept { return catalog_; }
  const std::string& uid() const noexcept { return uid_; }
  const std::string& password() const noexcept { return password_; }
  // "Provider=SQLOLEDB;Data Source=<dir>;Initial Catalog=zodezerided;uid=...;pwd=..."
  const std::string& connection_string() const noexcept { return connection_string_; }
  std::filesystem::path catalogue_path() const;
  eventlog::MemorySink& sink() const noexcept { return *sink_; }

  // Raw SQL on the catalogue (its own connection), for seeding and checking.
  // Throws automation::Error on failure.
  void Exec(const std::string& sql) const;
  // Rows as text, NULL as "NULL".
  std::vector<std::vector<std::string>> Query(const std::string& sql) const;
  // The first column of the first row, "" when there is none.
  std::string QueryValue(const std::string& sql) const;

 private:
  // Puts the process's hive and event log back and removes the directory.
  void Release() noexcept;

  std::filesystem::path dir_;
  std::string catalog_;
  std::string uid_;
  std::string password_;
  std::string connection_string_;
  std::string previous_registry_;
  bool had_registry_ = false;
  std::shared_ptr<eventlog::MemorySink> sink_;
  std::shared_ptr<eventlog::Sink> previous_sink_;
};

class DatabaseTest : public ::testing::Test {
 protected:
  // Override to add a test's own catalogue files.
  virtual DatabaseOptions Options() { return {}; }
  void SetUp() override { db_ = std::make_unique<TestDatabase>(Options()); }
  void TearDown() override { db_.reset(); }

  TestDatabase& db() const { return *db_; }
  const std::string& ConnectionString() const { return db_->connection_string(); }
  const std::filesystem::path& Dir() const { return db_->dir(); }
  eventlog::MemorySink& Sink() const { return db_->sink(); }

 private:
  std::unique_ptr<TestDatabase> db_;
};

}  // namespace zv::testing
