// zvdb as an operator runs it: its usage on request, a catalogue made by
// several runs at once, and a schema folder that holds no schema.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/sqlserver/server.h"

namespace {

namespace fs = std::filesystem;

class ZvdbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "zvdb_test.XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // zvdb's exit status; its standard output and error go to files of the test.
  int Run(const std::string& args) {
    const std::string cmd = std::string(ZVDB_PATH) + " " + args + " > '" + Path("out") + "' 2> '" +
                            Path("err") + "' < /dev/null";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  static std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  fs::path dir_;
};

TEST_F(ZvdbTest, HelpGoesToStandardOutputAndSucceeds) {
  for (const char* flag : {"--help", "-h", "create --help"}) {
    SCOPED_TRACE(flag);
    EXPECT_EQ(Run(flag), 0);
    EXPECT_NE(Read(Path("out")).find("usage: zvdb create"), std::string::npos);
    EXPECT_EQ(Read(Path("err")), "");
  }
  // A malformed command line is still an error, on standard error.
  EXPECT_EQ(Run("frobnicate"), 2);
  EXPECT_NE(Read(Path("err")).find("usage:"), std::string::npos);
}

TEST_F(ZvdbTest, OfThreeCreatesAtOnceExactlyOneSucceeds) {
  const std::string catalogue_dir = Path("db");
  std::string script;
  for (int i = 0; i < 3; ++i) {
    const std::string n = std::to_string(i);
    script += "( '" + std::string(ZVDB_PATH) + "' create '" + catalogue_dir + "' > '" +
              Path("out" + n) + "' 2>&1; echo $? > '" + Path("rc" + n) + "' ) & ";
  }
  script += "wait";
  ASSERT_EQ(std::system(script.c_str()), 0);
  int succeeded = 0;
  for (int i = 0; i < 3; ++i) {
    const std::string rc = Read(Path("rc" + std::to_string(i)));
    const std::string out = Read(Path("out" + std::to_string(i)));
    if (rc == "0\n") {
      ++succeeded;
    } else {
      EXPECT_EQ(rc, "1\n");
      EXPECT_NE(out.find("exists already"), std::string::npos) << out;
    }
  }
  EXPECT_EQ(succeeded, 1);
  // The one catalogue is whole, and no temporary file is left beside it.
  for (const auto& entry : fs::directory_iterator(catalogue_dir))
    EXPECT_EQ(entry.path().filename(), "zodezerided.db");
  sqlite3* db = zv::sqlserver::OpenCatalogueFile(catalogue_dir + "/zodezerided.db", false);
  sqlite3_stmt* q = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &q, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)), "ok");
  sqlite3_finalize(q);
  sqlite3_close(db);
}

TEST_F(ZvdbTest, AFolderWithoutSchemaIsRefused) {
  fs::create_directories(dir_ / "empty" / "procedures");
  for (const std::string& schema : {std::string("/etc"), Path("empty"), Path("missing")}) {
    SCOPED_TRACE(schema);
    EXPECT_EQ(Run("create '" + Path("db") + "' --schema '" + schema + "'"), 1);
    EXPECT_NE(Read(Path("err")).find("holds no schema"), std::string::npos) << Read(Path("err"));
    EXPECT_FALSE(fs::exists(dir_ / "db"));
  }
}

// Table files that are there but make no table (empty, blank, only comments)
// are no schema either: refused, and neither a catalogue nor the folder made
// for it stays behind. A folder that was there stays, empty.
TEST_F(ZvdbTest, ASchemaThatMakesNoTableIsRefused) {
  const std::pair<const char*, const char*> cases[] = {
      {"empty", ""},
      {"blank", "\n  \n\t\n"},
      {"comments", "-- the tables come later\n/* none yet */\n"},
      {"statements but no table", "PRAGMA foreign_keys = ON;\n"},
  };
  for (const auto& [what, text] : cases) {
    for (const char* verb : {"create", "init"}) {
      SCOPED_TRACE(std::string(what) + ", " + verb);
      const fs::path schema = dir_ / "schema";
      fs::remove_all(schema);
      fs::create_directories(schema / "tables");
      std::ofstream(schema / "tables" / "a.sql") << text;
      EXPECT_EQ(Run(std::string(verb) + " '" + Path("new/db") + "' --schema '" + schema.string() +
                    "'"),
                1);
      EXPECT_NE(Read(Path("err")).find("makes no table"), std::string::npos) << Read(Path("err"));
      EXPECT_FALSE(fs::exists(dir_ / "new"));
      fs::create_directory(dir_ / "there");
      EXPECT_EQ(Run(std::string(verb) + " '" + Path("there") + "' --schema '" + schema.string() +
                    "'"),
                1);
      EXPECT_TRUE(fs::is_empty(dir_ / "there"));
    }
  }
}

// configure replaces what the connection key holds, perhaps the only copy of
// the password of the catalogue it names: a folder that holds no catalogue is
// refused, saying why, and the hive is left as it was.
TEST_F(ZvdbTest, ConfiguringAFolderWithoutACatalogueIsRefused) {
  const std::string hive = "ZV_REGISTRY='" + Path("registry.reg") + "' ";
  ASSERT_EQ(std::system((hive + ZVDB_PATH + " init '" + Path("db") + "' > /dev/null").c_str()), 0);
  const std::string before = Read(Path("registry.reg"));
  std::ofstream(Path("plain-file")) << "text";
  fs::create_directory(dir_ / "empty");
  const std::pair<std::string, const char*> cases[] = {
      {Path("missing"), "No such file or directory"},
      {Path("plain-file"), "not a folder"},
      {Path("empty"), "zodezerided.db: No such file or directory"},
  };
  for (const auto& [folder, why] : cases) {
    SCOPED_TRACE(folder);
    const std::string cmd = "echo secret | " + hive + ZVDB_PATH + " configure '" + folder +
                            "' > '" + Path("out") + "' 2> '" + Path("err") + "'";
    const int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_NE(Read(Path("err")).find(folder), std::string::npos) << Read(Path("err"));
    EXPECT_NE(Read(Path("err")).find(why), std::string::npos) << Read(Path("err"));
    EXPECT_EQ(Read(Path("out")), "");
    EXPECT_EQ(Read(Path("registry.reg")), before);
  }
}

// An empty option value is refused before anything is made ("--catalog ''"
// would make a hidden ".db"), and so is a login name with a control character.
TEST_F(ZvdbTest, EmptyValuesAndLoginNamesWithControlCharactersAreRefused) {
  for (const char* args : {"create '%s' --catalog ''", "create '%s' --schema ''"}) {
    SCOPED_TRACE(args);
    char command[512];
    std::snprintf(command, sizeof command, args, Path("db").c_str());
    EXPECT_EQ(Run(command), 2);
    EXPECT_NE(Read(Path("err")).find("needs a value"), std::string::npos) << Read(Path("err"));
    EXPECT_FALSE(fs::exists(dir_ / "db"));
  }
  ASSERT_EQ(Run("create '" + Path("db") + "'"), 0) << Read(Path("err"));
  for (const char* uid : {"$'tab\\there'", "$'line\\nend'", "$'esc\\033[31m'"}) {
    SCOPED_TRACE(uid);
    const std::string cmd = "bash -c \"" + std::string(ZVDB_PATH) + " login '" + Path("db") +
                            "' " + uid + " --generate\" > '" + Path("out") + "' 2> '" +
                            Path("err") + "'";
    const int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << cmd;
    EXPECT_NE(Read(Path("err")).find("control character"), std::string::npos) << Read(Path("err"));
    EXPECT_EQ(Read(Path("out")), "");
  }
}

}  // namespace
