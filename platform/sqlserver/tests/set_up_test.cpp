// Setting a folder up as zvdb init and the demo do, against the real files:
// a disk that refuses a write or a sync at any point of the set-up leaves no
// catalogue, no temporary and the connection key as it was, and the next
// set-up completes; a key that cannot be put in place is put back; what dead
// set-ups left is removed; the demo's set-up completes what is missing;
// settings that lead to no catalogue are refused; and the errors name the
// file and the reason.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/registry/hive.h"
#include "platform/registry/hive_files.h"
#include "platform/registry/registry.h"
#include "platform/sqlserver/catalogue.h"
#include "platform/sqlserver/server.h"
#include "platform/sqlserver/tests/faulty_vfs.h"
#include "platform/sqlserver/tests/set_up_testing.h"
#include "tests/files.h"

namespace zv::sqlserver {
namespace {

namespace fs = std::filesystem;
using namespace registry;

using zv::testing::Names;
using zv::testing::ReadAll;

class SetUpTest : public ::testing::Test {
 protected:
  SetUpTest()
      : folder_("set_up_test"),
        root_(folder_.path()),
        registry_("ZV_REGISTRY", (root_ / "registry.reg").string()) {}
  void SetUp() override {
    // A small schema: a set-up of it makes few writes, so that a sweep over
    // every one of them stays quick.
    const fs::path schema = root_ / "schema";
    fs::create_directories(schema / "tables");
    fs::create_directories(schema / "procedures");
    fs::create_directories(schema / "seed");
    std::ofstream(schema / "tables/things.sql")
        << "CREATE TABLE Things(id INTEGER PRIMARY KEY, name VARCHAR(20));\n";
    std::ofstream(schema / "procedures/things.sql")
        << "CREATE PROCEDURE Things_Load AS\nSELECT id, name FROM Things\nGO\n";
    std::ofstream(schema / "seed/things.sql") << "INSERT INTO Things(name) VALUES('one');\n";
    sources_ = SchemaFolder(schema);
  }
  void TearDown() override { testing::Heal(); }
  // A new empty folder under the test's root.
  fs::path Folder(const std::string& name) {
    const fs::path dir = root_ / name;
    fs::create_directories(dir);
    return dir;
  }
  static void SetKey(const std::string& key, const std::string& server,
                     const std::string& password) {
    HKEY h = 0;
    ASSERT_EQ(RegCreateKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tavrin\\" + key, &h), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValue(h, "Server", server), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValue(h, "Password", password), ERROR_SUCCESS);
    RegCloseKey(h);
  }
  static std::string IntegrityOf(const fs::path& file) {
    sqlite3* db = OpenCatalogueFile(file.string(), false);
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &q, nullptr);
    std::string answer = sqlite3_step(q) == SQLITE_ROW
                             ? reinterpret_cast<const char*>(sqlite3_column_text(q, 0))
                             : sqlite3_errmsg(db);
    sqlite3_finalize(q);
    sqlite3_close(db);
    return answer;
  }

  zv::testing::TemporaryFolder folder_;
  fs::path root_;
  zv::testing::ScopedEnv registry_;
  CatalogueSources sources_;
};

// The disk refuses the n-th write from then on (a disk that fills), or the
// n-th sync alone, for every n the set-up reaches: the building of the file,
// its commit, the folding of its log into it at the end and its sync. Each
// failure says so, naming the catalogue; it leaves the folder empty and the
// key that named another catalogue as it was; the next set-up completes.
TEST_F(SetUpTest, ADiskThatRefusesAnyWriteOrSyncLeavesNothingAndTheNextSetUpCompletes) {
  testing::InstallFaultyVfs();
  const struct Sweep {
    const char* what;
    testing::Fault fault;
    bool persistent;
  } sweeps[] = {{"a disk that fills", testing::Fault::kWrite, true},
                {"a sync that fails", testing::Fault::kSync, false}};
  for (const Sweep& sweep : sweeps) {
    bool folding_failed = false;
    int n = 1;
    for (;; ++n) {
      SCOPED_TRACE(std::string(sweep.what) + ", call " + std::to_string(n));
      const fs::path dir =
          Folder(std::string(sweep.persistent ? "full" : "sync") + std::to_string(n));
      const fs::path catalogue = CataloguePath(dir.string(), kDefaultCatalog);
      SetKey("default", "/srv/elsewhere", "the old password");
      testing::FailCall(sweep.fault, n, sweep.persistent);
      std::string error;
      try {
        SetUpDefault(dir.string(), sources_, WhenThere::kRefuse);
      } catch (const automation::Error& e) {
        error = e.description();
      }
      const bool refused = testing::Refused() > 0;
      testing::Heal();
      if (!refused) {
        // The set-up made fewer calls than n: it ran whole.
        EXPECT_EQ(error, "");
        EXPECT_TRUE(testing::DefaultKeyLogsIn(dir));
        break;
      }
      ASSERT_NE(error, "") << "a refused call was reported as success";
      EXPECT_NE(error.find(catalogue.string()), std::string::npos) << error;
      EXPECT_TRUE(error.find("disk is full") != std::string::npos ||
                  error.find("disk I/O error") != std::string::npos)
          << error;
      folding_failed |= error.find("its log could not be folded") != std::string::npos;
      EXPECT_EQ(Names(dir), std::set<std::string>{});
      EXPECT_EQ(testing::ConnectionKeyValue("default", "Server"), "/srv/elsewhere");
      EXPECT_EQ(testing::ConnectionKeyValue("default", "Password"), "the old password");
      // The next set-up completes.
      ASSERT_EQ(SetUpDefault(dir.string(), sources_, WhenThere::kRefuse), SetUpResult::kCreated);
      EXPECT_EQ(Names(dir), std::set<std::string>{"zodezerided.db"});
      EXPECT_EQ(IntegrityOf(catalogue), "ok");
      EXPECT_TRUE(testing::DefaultKeyLogsIn(dir));
    }
    EXPECT_GT(n, 2) << sweep.what << " was never injected";
    if (sweep.persistent) {
      EXPECT_TRUE(folding_failed) << "no write of the folding was refused";
    }
  }
}

// Writes a catalogue where the set-up would put its own just before the hive
// is written, as another program that takes no lock might.
class CatalogueAppearsWithTheKey : public HiveFilesWrapper {
 public:
  CatalogueAppearsWithTheKey(HiveFiles* target, fs::path catalogue)
      : HiveFilesWrapper(target), catalogue_(std::move(catalogue)) {}
  bool ReplaceFile(const std::string& path, const std::string& contents, bool owner_only,
                   FileId* id) override {
    if (contents.find("Password") != std::string::npos) std::ofstream(catalogue_) << "theirs";
    return HiveFilesWrapper::ReplaceFile(path, contents, owner_only, id);
  }

 private:
  fs::path catalogue_;
};

// The key is written before the catalogue is put in place; when that fails,
// the key goes back to what it was (or away, when there was none).
TEST_F(SetUpTest, AKeyWrittenForACatalogueThatCannotBePutInPlaceIsPutBack) {
  for (const bool had_key : {true, false}) {
    SCOPED_TRACE(had_key ? "a key that named another catalogue" : "no key");
    const fs::path dir = Folder(had_key ? "had" : "none");
    const fs::path catalogue = CataloguePath(dir.string(), kDefaultCatalog);
    RegDeleteKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tavrin\\default");
    if (had_key) SetKey("default", "/srv/elsewhere", "the old password");
    CatalogueAppearsWithTheKey files(SetHiveFilesForTesting(nullptr), catalogue);
    SetHiveFilesForTesting(&files);
    std::string error;
    try {
      SetUpDefault(dir.string(), sources_, WhenThere::kRefuse);
    } catch (const automation::Error& e) {
      error = e.description();
    }
    SetHiveFilesForTesting(nullptr);
    EXPECT_NE(error.find(catalogue.string() + " exists already"), std::string::npos) << error;
    EXPECT_EQ(ReadAll(catalogue), "theirs");
    EXPECT_EQ(Names(dir), std::set<std::string>{"zodezerided.db"});
    EXPECT_EQ(testing::ConnectionKeyValue("default", "Server"),
              had_key ? "/srv/elsewhere" : "(none)");
    EXPECT_EQ(testing::ConnectionKeyValue("default", "Password"),
              had_key ? "the old password" : "(none)");
  }
}

// Keeps the text of every hive the registry writes.
class RecordedWrites : public HiveFilesWrapper {
 public:
  explicit RecordedWrites(HiveFiles* target) : HiveFilesWrapper(target) {}
  bool ReplaceFile(const std::string& path, const std::string& contents, bool owner_only,
                   FileId* id) override {
    written.push_back(contents);
    return HiveFilesWrapper::ReplaceFile(path, contents, owner_only, id);
  }
  std::vector<std::string> written;
};

// Every hive a set-up writes holds the connection key as it was or as it
// becomes, never a new Server with the old Password nor the old Server with a
// new one: a process killed between two writes leaves one or the other. So
// does putting the key back after a catalogue could not be put in place.
TEST_F(SetUpTest, NoHiveWrittenOnTheWayHoldsHalfOfAConnectionKey) {
  const struct Case {
    const char* what;
    std::function<void(const fs::path&)> run;
    bool fails;  // another catalogue appears in its place, and the key is put back
  } cases[] = {
      {"zvdb init",
       [&](const fs::path& dir) { SetUpDefault(dir.string(), sources_, WhenThere::kRefuse); },
       false},
      {"zvdb configure",
       [&](const fs::path& dir) {
         CreateCatalogue(dir.string(), kDefaultCatalog, sources_);
         ConfigureConnection(dir.string(), "default", "a new password");
       },
       false},
      {"the demo completing a catalogue",
       [&](const fs::path& dir) {
         CreateCatalogue(dir.string(), kDefaultCatalog, sources_);
         SetUpDefault(dir.string(), sources_, WhenThere::kComplete);
       },
       false},
      {"zvdb init whose catalogue cannot be put in place",
       [&](const fs::path& dir) { SetUpDefault(dir.string(), sources_, WhenThere::kRefuse); },
       true},
  };
  const std::string key = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrin\\default";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = Folder(std::string("dir-") + std::to_string(&c - cases));
    SetKey("default", "/srv/elsewhere", "the old password");
    HiveFiles* real = SetHiveFilesForTesting(nullptr);
    CatalogueAppearsWithTheKey appears(real, CataloguePath(dir.string(), kDefaultCatalog));
    RecordedWrites files(c.fails ? &appears : real);
    SetHiveFilesForTesting(&files);
    bool failed = false;
    try {
      c.run(dir);
    } catch (const automation::Error&) {
      failed = true;
    }
    SetHiveFilesForTesting(nullptr);
    EXPECT_EQ(failed, c.fails);
    EXPECT_EQ(testing::ConnectionKeyValue("default", "Password") == "the old password", c.fails);
    ASSERT_FALSE(files.written.empty());
    for (const std::string& text : files.written) {
      Hive hive = Hive::Parse(text);
      Key* written = hive.Find(key);
      ASSERT_NE(written, nullptr) << text;
      const Value* server = written->FindValue("Server");
      const Value* password = written->FindValue("Password");
      ASSERT_TRUE(server != nullptr && password != nullptr) << text;
      EXPECT_EQ(server->text == "/srv/elsewhere", password->text == "the old password") << text;
    }
  }
}

// A set-up killed on the way leaves its temporary, named after its process:
// the next set-up or build in the folder removes those of processes that are
// gone, and leaves those of live ones and every other file.
TEST_F(SetUpTest, TemporariesOfDeadProcessesAreRemovedAndNoOtherFile) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  const std::string dead = std::to_string(child), live = std::to_string(::getppid());
  const std::pair<std::string, bool> files[] = {
      // name, removed
      {"zodezerided.db.new-" + dead + "-0", true},
      {"zodezerided.db.new-" + dead + "-0-wal", true},
      {"zodezerided.db.new-" + dead + "-0-shm", true},
      {"zodezerided.db.new-" + dead + "-7-journal", true},
      {"zodezerided.db.new-" + dead + "-3-wal", true},  // its file already gone
      {"zodezerided.db.new-" + live + "-0", false},
      {"zodezerided.db.new-" + live + "-0-wal", false},
      {"zodezerided.db.new-" + dead, false},
      {"zodezerided.db.new-" + dead + "-x", false},
      {"zodezerided.db.new-" + dead + "-0.bak", false},
      {"other.db.new-" + dead + "-0", false},
      {"notes.txt", false},
  };
  for (const bool demo : {false, true}) {
    SCOPED_TRACE(demo ? "the demo's set-up" : "a build");
    const fs::path dir = Folder(demo ? "demo" : "build");
    std::set<std::string> kept{"zodezerided.db"};
    for (const auto& [name, removed] : files) {
      std::ofstream(dir / name) << "left";
      if (!removed) kept.insert(name);
    }
    if (demo) {
      EXPECT_EQ(SetUpDefault(dir.string(), sources_, WhenThere::kComplete), SetUpResult::kCreated);
    } else {
      CreateCatalogue(dir.string(), kDefaultCatalog, sources_);
    }
    EXPECT_EQ(Names(dir), kept);
  }
}

// The demo's set-up gives a catalogue that is there what it lacks: a key
// that logs in. A key that names another folder's catalogue is that
// catalogue's, and stays.
TEST_F(SetUpTest, TheDemosSetUpCompletesWhatIsMissing) {
  const fs::path other = Folder("other");
  CreateCatalogue(other.string(), kDefaultCatalog, sources_);
  const struct Case {
    const char* what;
    std::optional<std::pair<std::string, std::string>> key;  // Server, Password
    SetUpResult expected;
  } cases[] = {
      {"no key", std::nullopt, SetUpResult::kCompleted},
      {"a key with a wrong password", std::pair<std::string, std::string>{"<dir>", "wrong"},
       SetUpResult::kCompleted},
      {"a key naming a folder without a catalogue",
       std::pair<std::string, std::string>{(root_ / "gone").string(), "x"},
       SetUpResult::kCompleted},
      {"a key naming another catalogue", std::pair<std::string, std::string>{other.string(), "x"},
       SetUpResult::kFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = Folder(std::string("dir-") + std::to_string(&c - cases));
    // A catalogue without its key: a login nobody knows the password of.
    ASSERT_EQ(SetUpDefault(dir.string(), sources_, WhenThere::kRefuse), SetUpResult::kCreated);
    RegDeleteKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tavrin\\default");
    if (c.key)
      SetKey("default", c.key->first == "<dir>" ? dir.string() : c.key->first, c.key->second);
    const std::string before = testing::ConnectionKeyValue("default", "Server") +
                               testing::ConnectionKeyValue("default", "Password");
    EXPECT_EQ(SetUpDefault(dir.string(), sources_, WhenThere::kComplete), c.expected);
    if (c.expected == SetUpResult::kCompleted) {
      EXPECT_TRUE(testing::DefaultKeyLogsIn(dir));
      // Complete now: the next run finds it so.
      EXPECT_EQ(SetUpDefault(dir.string(), sources_, WhenThere::kComplete), SetUpResult::kFound);
    } else {
      EXPECT_EQ(testing::ConnectionKeyValue("default", "Server") +
                    testing::ConnectionKeyValue("default", "Password"),
                before);
    }
    // zvdb init never takes a catalogue over.
    try {
      SetUpDefault(dir.string(), sources_, WhenThere::kRefuse);
      ADD_FAILURE() << "a second init succeeded";
    } catch (const automation::Error& e) {
      EXPECT_NE(std::string(e.description()).find("exists already"), std::string::npos);
    }
  }
}

// The connection key may hold the only copy of the password of the catalogue
// it names: settings that lead to no catalogue are refused, saying why, and
// the hive is not touched.
TEST_F(SetUpTest, ConfiguringAFolderWithoutACatalogueIsRefused) {
  const fs::path good = Folder("good");
  ASSERT_EQ(SetUpDefault(good.string(), sources_, WhenThere::kRefuse), SetUpResult::kCreated);
  const fs::path file = root_ / "plain-file";
  std::ofstream(file) << "text";
  const fs::path empty = Folder("empty");
  const fs::path garbage = Folder("garbage");
  std::ofstream(garbage / "zodezerided.db") << "no database at all";
  const fs::path folder = Folder("folder");
  fs::create_directory(folder / "zodezerided.db");
  const fs::path plain_db = Folder("plain-db");
  {
    sqlite3* db = nullptr;
    sqlite3_open((plain_db / "zodezerided.db").c_str(), &db);
    sqlite3_exec(db, "CREATE TABLE t(x)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  const std::pair<fs::path, const char*> cases[] = {
      {root_ / "missing", "No such file or directory"},
      {file, "it is not a folder"},
      {empty, "No such file or directory"},
      {garbage, "file is not a database"},
      {folder, "not a regular file"},
      {plain_db, "no such table: sys_logins"},
  };
  const std::string hive = ReadAll(root_ / "registry.reg");
  for (const auto& [dir, why] : cases) {
    SCOPED_TRACE(dir.string());
    try {
      ConfigureConnection(dir.string(), "default", "a new password");
      ADD_FAILURE() << "configured";
    } catch (const automation::Error& e) {
      const std::string message = e.description();
      EXPECT_NE(message.find(dir.string()), std::string::npos) << message;
      EXPECT_NE(message.find(why), std::string::npos) << message;
      EXPECT_NE(message.find("left as it was"), std::string::npos) << message;
    }
    EXPECT_EQ(ReadAll(root_ / "registry.reg"), hive);
  }
  EXPECT_TRUE(testing::DefaultKeyLogsIn(good));
}

// A hive that a hand edit left with a line that cannot be read (the key's
// Password without its closing quote) is refused by every set-up before it
// makes anything, naming the file and the line; the hive stays byte for byte,
// and the key of another catalogue still reads.
TEST_F(SetUpTest, AHiveWithALineThatCannotBeReadIsRefusedBeforeAnythingIsMade) {
  const fs::path configured = Folder("configured");
  CreateCatalogue(configured.string(), kDefaultCatalog, sources_);
  const fs::path hive = root_ / "registry.reg";
  const std::string broken =
      "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrin\\default]\n\"Server\"=\"/srv/db\"\n"
      "\"Password\"=\"s3cret\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrin\\reports]\n"
      "\"Server\"=\"/srv/reports\"\n";
  std::ofstream(hive, std::ios::binary) << broken;
  const struct Case {
    const char* what;
    std::function<void(const fs::path&)> run;
    const char* refused;
  } cases[] = {
      {"zvdb init",
       [&](const fs::path& dir) { SetUpDefault(dir.string(), sources_, WhenThere::kRefuse); },
       "was not set up"},
      {"the demo",
       [&](const fs::path& dir) { SetUpDefault(dir.string(), sources_, WhenThere::kComplete); },
       "was not set up"},
      {"zvdb configure",
       [&](const fs::path&) { ConfigureConnection(configured.string(), "default", "new"); },
       "The connection settings were not written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path dir = Folder(std::string("dir-") + std::to_string(&c - cases));
    std::string error;
    try {
      c.run(dir);
    } catch (const automation::Error& e) {
      error = e.description();
    }
    EXPECT_NE(error.find(c.refused), std::string::npos) << error;
    EXPECT_NE(
        error.find(hive.string() + " line 5: a line that cannot be read: \"Password\"=\"s3cret;"),
        std::string::npos)
        << error;
    EXPECT_EQ(Names(dir), std::set<std::string>{});
    EXPECT_EQ(ReadAll(hive), broken);
  }
  EXPECT_EQ(Names(configured), std::set<std::string>{"zodezerided.db"});
  EXPECT_EQ(testing::ConnectionKeyValue("reports", "Server"), "/srv/reports");
  EXPECT_EQ(testing::ConnectionKeyValue("default", "Server"), "/srv/db");
}

// A set-up's errors name the file and the reason, the system's own text where
// the system refused.
TEST_F(SetUpTest, ErrorsNameTheFileAndTheReason) {
  const fs::path dir = Folder("db");
  ASSERT_EQ(SetUpDefault(dir.string(), sources_, WhenThere::kRefuse), SetUpResult::kCreated);
  const fs::path catalogue = CataloguePath(dir.string(), kDefaultCatalog);
  const fs::path damaged_dir = Folder("damaged");
  const fs::path damaged = CataloguePath(damaged_dir.string(), kDefaultCatalog);
  fs::copy_file(catalogue, damaged);
  {
    // Every page after the first overwritten: the header still reads, the tables do not.
    std::fstream f(damaged, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(4096);
    f << std::string(static_cast<std::size_t>(fs::file_size(damaged)) - 4096, '\x5a');
  }
  const fs::path garbage_dir = Folder("garbage");
  std::ofstream(CataloguePath(garbage_dir.string(), kDefaultCatalog)) << "no database";
  const fs::path folder_dir = Folder("folder");
  fs::create_directory(CataloguePath(folder_dir.string(), kDefaultCatalog));
  const fs::path long_dir =
      Folder(std::string(200, 'a') + "/" + std::string(200, 'b') + "/" + std::string(100, 'c'));
  const fs::path under_file = root_ / "plain-file";
  std::ofstream(under_file) << "text";

  const struct Case {
    const char* what;
    std::function<void()> run;
    std::vector<std::string> said;
  } cases[] = {
      {"a damaged catalogue",
       [&] { SetLogin(damaged_dir.string(), kDefaultCatalog, "someone", "pw"); },
       {damaged.string(), "malformed"}},
      {"a file that is no database",
       [&] { SetLogin(garbage_dir.string(), kDefaultCatalog, "someone", "pw"); },
       {garbage_dir.string(), "file is not a database"}},
      {"a folder where the file should be",
       [&] { SetLogin(folder_dir.string(), kDefaultCatalog, "someone", "pw"); },
       {folder_dir.string(), "cannot be opened", "Is a directory"}},
      {"a path too long to open",
       [&] { CreateCatalogue(long_dir.string(), kDefaultCatalog, sources_); },
       {long_dir.string(), "longer than"}},
      {"a hive under a plain file",
       [&] {
         ::setenv("ZV_REGISTRY", (under_file / "registry.reg").c_str(), 1);
         ConfigureConnection(dir.string(), "default", "pw");
       },
       {(under_file / "registry.reg").string(), "could not be protected", "Not a directory"}},
      {"a hive that is a folder",
       [&] {
         ::setenv("ZV_REGISTRY", dir.c_str(), 1);
         ConfigureConnection(dir.string(), "default", "pw");
       },
       {dir.string(), "could not be protected", "Is a directory"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.run();
      ADD_FAILURE() << "succeeded";
    } catch (const automation::Error& e) {
      for (const std::string& part : c.said)
        EXPECT_NE(std::string(e.description()).find(part), std::string::npos) << e.description();
    }
    ::setenv("ZV_REGISTRY", (root_ / "registry.reg").c_str(), 1);
  }
  EXPECT_EQ(Names(long_dir), std::set<std::string>{});
}

// Names the server could never open, and login names that would not survive
// a line of a log or a terminal, are refused before anything is made.
TEST_F(SetUpTest, NamesThatAreNotPlainAreRefused) {
  const fs::path dir = Folder("db");
  for (const char* catalog : {"", ".hidden", "../outside", "a/b", "a\\b", "c:d"}) {
    SCOPED_TRACE(catalog);
    EXPECT_THROW(CreateCatalogue(dir.string(), catalog, sources_), automation::Error);
    EXPECT_EQ(Names(dir), std::set<std::string>{});
    EXPECT_EQ(Names(root_).count("outside.db"), 0u);
  }
  CreateCatalogue(dir.string(), kDefaultCatalog, sources_);
  for (const std::string& uid :
       {std::string("tab\there"), std::string("line\nend"), std::string("bell\a"),
        std::string("nul\0x", 5), std::string("del\x7f")}) {
    SCOPED_TRACE(uid);
    try {
      SetLogin(dir.string(), kDefaultCatalog, uid, "pw");
      ADD_FAILURE() << "stored";
    } catch (const automation::Error& e) {
      EXPECT_NE(std::string(e.description()).find("control character"), std::string::npos);
    }
  }
  SetLogin(dir.string(), kDefaultCatalog, "plain name", "pw");
}

}  // namespace
}  // namespace zv::sqlserver
