#include "tests/fixture.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sodium.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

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

namespace {

// A file's whole text; false when it cannot be read.
bool ReadWhole(const fs::path& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream out;
  out << in.rdbuf();
  *text = out.str();
  return !in.bad();
}

// The server library that builds catalogues, as its file stands: a rebuilt
// library may build a different catalogue from the same files.
std::string BuilderIdentity() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&sqlserver::CreateCatalogue), &info) == 0 ||
      info.dli_fname == nullptr)
    return "";
  struct stat st {};
  if (::stat(info.dli_fname, &st) != 0) return info.dli_fname;
  return std::string(info.dli_fname) + ":" + std::to_string(st.st_size) + ":" +
         std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

// A hash of everything a catalogue is made from: the builder, then each list's
// files' contents in order. Lengths go in before texts, so no two different
// sets of files run together into one stream. Empty when a file cannot be read.
std::string SourcesKey(const sqlserver::CatalogueSources& sources) {
  if (sodium_init() < 0) return "";
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, 16);
  auto feed = [&](std::string_view text) {
    const std::string length = std::to_string(text.size()) + ":";
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(length.data()),
                              length.size());
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(text.data()),
                              text.size());
  };
  // What a kept catalogue holds beside the files: its login, since this form.
  feed("with the fixture's login");
  feed(BuilderIdentity());
  for (const auto* list : {&sources.tables, &sources.procedures, &sources.seed}) {
    feed(std::to_string(list->size()));
    for (const fs::path& file : *list) {
      std::string text;
      if (!ReadWhole(file, &text)) return "";
      feed(text);
    }
  }
  unsigned char digest[16];
  crypto_generichash_final(&state, digest, sizeof digest);
  char hex[2 * sizeof digest + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

// Holds an exclusive lock on a file while it lives.
class FileLock {
 public:
  explicit FileLock(const fs::path& path)
      : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        ::close(fd_);
        fd_ = -1;
      }
    }
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing lets the lock go
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool held() const noexcept { return fd_ >= 0; }

 private:
  int fd_;
};

// The password of a kept catalogue's login, in a file beside it.
fs::path PasswordFileOf(const fs::path& entry) {
  return fs::path(entry.string() + ".password");
}

// Writes text to a file only its owner can read.
void WritePrivate(const fs::path& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const bool ok = fd >= 0 && ::fchmod(fd, 0600) == 0 &&
                  ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (fd >= 0) ::close(fd);
  if (!ok) sqlserver::Fail("The password of a kept catalogue could not be written.");
}

// Catalogues of files that have not been used for a week go when a new one is
// built, so edits to the schema do not pile copies up in the build tree.
void PruneUnused(const fs::path& cache_dir, const fs::path& keep) {
  const auto cutoff = fs::file_time_type::clock::now() - std::chrono::hours(24 * 7);
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(cache_dir, ec)) {
    if (entry.path() == keep || entry.path().extension() != ".db") continue;
    if (entry.last_write_time(ec) < cutoff && !ec) {
      fs::remove(entry.path(), ec);
      fs::remove(PasswordFileOf(entry.path()), ec);
    }
  }
}

}  // namespace

sqlserver::CatalogueSources SourcesOf(const DatabaseOptions& options) {
  sqlserver::CatalogueSources sources;
  if (options.with_schema) sources = sqlserver::SchemaFolder(SchemaDir());
  auto add = [](auto& to, const auto& from) { to.insert(to.end(), from.begin(), from.end()); };
  add(sources.tables, options.tables);
  add(sources.procedures, options.procedures);
  add(sources.seed, options.seed);
  return sources;
}

fs::path CatalogueCacheDir() {
  return fs::path(ZV_BINARY_ROOT) / "test-catalogues";
}

fs::path CachedCatalogue(const sqlserver::CatalogueSources& sources, const fs::path& cache_dir) {
  const std::string key = SourcesKey(sources);
  if (key.empty()) return {};
  const std::string name = "fixture-" + key;
  const fs::path entry = sqlserver::CataloguePath(cache_dir.string(), name);
  std::error_code ec;
  if (!fs::exists(entry, ec)) {
    fs::create_directories(cache_dir, ec);
    FileLock lock(cache_dir / "build.lock");
    if (!lock.held()) return {};
    // Another process may have built it while this one waited for the lock.
    if (!fs::exists(entry, ec)) {
      // Built and given its login under a name of its own, then renamed into
      // place with its password already beside it: a process that finds the
      // entry finds it whole.
      const std::string building = name + ".building";
      const fs::path built = sqlserver::CataloguePath(cache_dir.string(), building);
      fs::remove(built, ec);
      sqlserver::CreateCatalogue(cache_dir.string(), building, sources);
      const std::string password = sqlserver::GeneratePassword();
      try {
        sqlserver::SetLogin(cache_dir.string(), building, sqlserver::kDefaultLogin, password);
        WritePrivate(PasswordFileOf(entry), password);
      } catch (...) {
        fs::remove(built, ec);
        throw;
      }
      fs::rename(built, entry, ec);
      if (ec) {
        fs::remove(built, ec);
        return {};
      }
      PruneUnused(cache_dir, entry);
    }
  } else if (fs::last_write_time(entry, ec) <
             fs::file_time_type::clock::now() - std::chrono::hours(24)) {
    // In use: keep it from being pruned.
    fs::last_write_time(entry, fs::file_time_type::clock::now(), ec);
  }
  return entry;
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

  try {
    const sqlserver::CatalogueSources sources = SourcesOf(options);
    // A file that cannot be read, or a cache that cannot be written, builds the
    // catalogue here instead, with the server's own error for what fails.
    // The kept catalogue carries its login: the slow hash is made once per
    // kept catalogue, not per test (the server still checks it once per
    // process, as it does for any caller).
    const fs::path cached = CachedCatalogue(sources, CatalogueCacheDir());
    std::error_code ec;
    if (cached.empty() || !ReadWhole(PasswordFileOf(cached), &password_) || password_.empty() ||
        !fs::copy_file(cached, catalogue_path(), ec)) {
      fs::remove(catalogue_path(), ec);
      sqlserver::CreateCatalogue(dir_.string(), catalog_, sources);
      password_ = sqlserver::GeneratePassword();
      sqlserver::SetLogin(dir_.string(), catalog_, uid_, password_);
    }
    sqlserver::ConfigureConnection(dir_.string(), "default", password_);
    connection_string_ = sqlserver::ConnectionString(dir_.string(), catalog_, uid_, password_);
  } catch (...) {
    // A destructor does not run for a constructor that throws.
    Release();
    throw;
  }
}

TestDatabase::~TestDatabase() {
  Release();
}

void TestDatabase::Release() noexcept {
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
