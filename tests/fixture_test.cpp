// The database fixture: the catalogue of a set of files is built once and
// copied for each test, and nothing a test does reaches another test.
#include "tests/fixture.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/automation/error.h"

namespace zv::testing {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> out;
  for (const auto& entry : fs::directory_iterator(dir)) out.insert(entry.path().filename());
  return out;
}

// A private directory for files and catalogues a test makes; removed at the end.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "zv-fixture-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  fs::path Write(const std::string& name, const std::string& text) const {
    std::ofstream(path_ / name, std::ios::binary | std::ios::trunc) << text;
    return path_ / name;
  }

 private:
  fs::path path_;
};

sqlserver::CatalogueSources OneProcedure(const fs::path& file) {
  sqlserver::CatalogueSources sources;
  sources.procedures = {file};
  return sources;
}

TEST(FixtureTest, EachTestHasItsOwnCopyDirectoryLoginHiveAndLog) {
  const fs::path entry = CachedCatalogue(SourcesOf({}), CatalogueCacheDir());
  ASSERT_FALSE(entry.empty());
  const std::string before = ReadAll(entry);

  fs::path first_dir;
  std::string first_password, first_hash;
  {
    TestDatabase a;
    first_dir = a.dir();
    first_password = a.password();
    first_hash = a.QueryValue("SELECT hash FROM sys_logins");
    a.Exec("CREATE TABLE Scratch(x INT); INSERT INTO Scratch VALUES (1);");
    a.Exec("UPDATE sys_procedures SET body = 'SELECT 1;' WHERE name = 'Q5_ClientLoad'");
    eventlog::ReportEvent("test", eventlog::EventType::Error, "a's entry");
    EXPECT_EQ(a.sink().entries().size(), 1u);
  }
  EXPECT_FALSE(fs::exists(first_dir));

  TestDatabase b;
  EXPECT_NE(b.dir(), first_dir);
  EXPECT_EQ(std::string(std::getenv("ZV_REGISTRY")), (b.dir() / "registry.reg").string());
  EXPECT_EQ(b.QueryValue("SELECT count(*) FROM sqlite_master WHERE name = 'Scratch'"), "0");
  EXPECT_NE(b.QueryValue("SELECT body FROM sys_procedures WHERE name = 'Q5_ClientLoad'"),
            "SELECT 1;");
  // The login comes with the kept catalogue: its slow hash is made once per
  // kept catalogue, and every copy carries the same one.
  EXPECT_EQ(b.password(), first_password);
  EXPECT_EQ(b.QueryValue("SELECT hash FROM sys_logins"), first_hash);
  EXPECT_TRUE(b.sink().entries().empty());
  EXPECT_EQ(ReadAll(entry), before) << "a test wrote to the kept catalogue";
}

TEST(FixtureTest, TheKeptCatalogueFollowsTheFilesContents) {
  ScratchDir scratch;
  const fs::path cache = scratch.path() / "cache";
  const fs::path file = scratch.Write("p.sql", "CREATE PROCEDURE Probe\nAS\nSELECT 1 AS v;\n");
  const fs::path one = CachedCatalogue(OneProcedure(file), cache);
  EXPECT_EQ(CachedCatalogue(OneProcedure(file), cache), one);

  // The same text under another name is the same catalogue; a changed text is not.
  const fs::path copy = scratch.Write("q.sql", ReadAll(file));
  EXPECT_EQ(CachedCatalogue(OneProcedure(copy), cache), one);
  scratch.Write("p.sql", "CREATE PROCEDURE Probe\nAS\nSELECT 2 AS v;\n");
  const fs::path two = CachedCatalogue(OneProcedure(file), cache);
  EXPECT_NE(two, one);

  // A file moved from one list to another makes another catalogue too.
  sqlserver::CatalogueSources as_seed;
  as_seed.seed = {scratch.Write("s.sql", "CREATE TABLE Probe(x INT);")};
  sqlserver::CatalogueSources as_table;
  as_table.tables = as_seed.seed;
  EXPECT_NE(CachedCatalogue(as_seed, cache), CachedCatalogue(as_table, cache));

  // Through the fixture: each test sees the body its files hold now.
  DatabaseOptions options;
  options.with_schema = false;
  options.procedures = {file};
  {
    TestDatabase db(options);
    EXPECT_EQ(db.QueryValue("SELECT body FROM sys_procedures WHERE name = 'Probe'"),
              "SELECT 2 AS v;\n");
  }
  scratch.Write("p.sql", "CREATE PROCEDURE Probe\nAS\nSELECT 3 AS v;\n");
  TestDatabase db(options);
  EXPECT_EQ(db.QueryValue("SELECT body FROM sys_procedures WHERE name = 'Probe'"),
            "SELECT 3 AS v;\n");
}

TEST(FixtureTest, ProcessesThatStartAtOnceBuildTheCatalogueOnce) {
  ScratchDir scratch;
  const fs::path cache = scratch.path() / "cache";
  const sqlserver::CatalogueSources sources = SourcesOf({});
  constexpr int kChildren = 8;
  std::vector<pid_t> children;
  for (int i = 0; i < kChildren; ++i) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Each child reports the file it was handed by the inode it holds: a
      // second build renamed over the first would show another one. It reads
      // the file as immutable, as a reader that leaves no journal beside it.
      int code = 1;
      try {
        const fs::path entry = CachedCatalogue(sources, cache);
        struct stat st {};
        sqlite3* db = nullptr;
        sqlite3_stmt* stmt = nullptr;
        if (::stat(entry.c_str(), &st) == 0 &&
            sqlite3_open_v2(("file:" + entry.string() + "?immutable=1").c_str(), &db,
                            SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db, "SELECT count(*) FROM sys_procedures", -1, &stmt, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_int(stmt, 0) > 0) {
          std::ofstream(scratch.path() / ("child-" + std::to_string(i))) << st.st_ino;
          code = 0;
        }
        sqlite3_finalize(stmt);
        sqlite3_close(db);
      } catch (...) {
      }
      ::_exit(code);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::set<std::string> inodes;
  for (int i = 0; i < kChildren; ++i)
    inodes.insert(ReadAll(scratch.path() / ("child-" + std::to_string(i))));
  EXPECT_EQ(inodes.size(), 1u);
  // The kept catalogue and the lock; no temporary file, no journal.
  const fs::path kept = CachedCatalogue(sources, cache);
  const std::set<std::string> expected = {kept.filename(), kept.filename().string() + ".password",
                                          "build.lock"};
  EXPECT_EQ(Names(cache), expected);
}

TEST(FixtureTest, FilesThatDoNotLoadKeepNothingAndLeaveTheProcessAsItWas) {
  ScratchDir scratch;
  const fs::path cache = scratch.path() / "cache";
  const fs::path bad = scratch.Write("bad.sql", "CREATE PROCEDURE Broken @x FOO\nAS\nSELECT 1;\n");
  try {
    CachedCatalogue(OneProcedure(bad), cache);
    FAIL() << "a malformed procedure file was kept";
  } catch (const automation::Error& e) {
    EXPECT_NE(e.description().find(bad.string() + ":1"), std::string::npos) << e.description();
  }
  EXPECT_EQ(Names(cache), std::set<std::string>{"build.lock"});

  // The fixture's own directory goes too, and the hive setting is put back, both
  // for a file that does not load and for one that is not there.
  const fs::path tmp = scratch.path() / "tmp";
  fs::create_directories(tmp);
  const char* old_tmpdir = std::getenv("TMPDIR");
  const std::string saved_tmpdir = old_tmpdir ? old_tmpdir : "";
  ::setenv("TMPDIR", tmp.c_str(), 1);
  ::setenv("ZV_REGISTRY", (scratch.path() / "outer.reg").c_str(), 1);
  for (const fs::path& file : {bad, scratch.path() / "missing.sql"}) {
    SCOPED_TRACE(file);
    DatabaseOptions options;
    options.with_schema = false;
    options.procedures = {file};
    try {
      TestDatabase db(options);
      ADD_FAILURE() << "the fixture took a file that does not load";
    } catch (const automation::Error& e) {
      EXPECT_NE(e.description().find(file.string()), std::string::npos) << e.description();
    }
    EXPECT_TRUE(fs::is_empty(tmp));
    EXPECT_EQ(std::string(std::getenv("ZV_REGISTRY")), (scratch.path() / "outer.reg").string());
  }
  ::unsetenv("ZV_REGISTRY");
  if (old_tmpdir) {
    ::setenv("TMPDIR", saved_tmpdir.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
}

}  // namespace
}  // namespace zv::testing
