// The files the system creates hold records, login hashes, error reports and
// command names: each is created readable and writable by its owner only,
// whatever the umask of the process that creates it; the folders our programs
// make for them are the owner's only too, since whoever may write a folder may
// delete or replace the files in it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/ado/ado.h"
#include "platform/eventlog/eventlog.h"
#include "tests/fixture.h"

namespace zv::sqlserver {
namespace {

namespace fs = std::filesystem;

unsigned ModeOf(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

TEST(FileModesTest, EveryFileIsCreatedOwnerOnlyWhateverTheUmask) {
  for (mode_t umask : {mode_t{022}, mode_t{0}}) {
    SCOPED_TRACE("umask " + std::to_string(umask));
    const mode_t previous = ::umask(umask);
    {
      // The fixture makes the catalogue, its login and the connection settings
      // in a protected hive, as zvdb init does.
      zv::testing::TestDatabase db;
      const fs::path trace = db.dir() / "trace.log";
      const fs::path log = db.dir() / "events.log";
      ::setenv("ZV_ADO_TRACE", trace.c_str(), 1);
      auto cmd = std::make_shared<ado::Command>();
      cmd->ActiveConnection(db.connection_string());
      cmd->CommandType(ado::adCmdStoredProc);
      cmd->CommandText("Q5_ClientsLoad");
      cmd->Execute();  // its connection stays open: the -wal and -shm files are there
      ::unsetenv("ZV_ADO_TRACE");
      eventlog::FileSink(log.string()).Write({"test", eventlog::EventType::Error, "report"});

      const fs::path catalogue = db.catalogue_path();
      const fs::path hive = db.dir() / "registry.reg";
      for (const fs::path& file :
           {catalogue, fs::path(catalogue.string() + "-wal"), fs::path(catalogue.string() + "-shm"),
            hive, fs::path(hive.string() + ".lock"), log, trace}) {
        ASSERT_TRUE(fs::exists(file)) << file;
        EXPECT_EQ(ModeOf(file), 0600u) << file;
      }
      ado::ResetCaches();
    }
    ::umask(previous);
  }
}

// zvdb init and zvdemo make the data folder and the folders above it that are
// missing, 0700 whatever the umask; a folder that was there keeps its mode.
TEST(FileModesTest, EveryFolderAProgramMakesIsOwnerOnlyWhateverTheUmask) {
  const std::pair<const char*, std::string> programs[] = {
      {"zvdb init", std::string(ZV_ZVDB) + " init"},
      {"zvdemo", ZV_ZVDEMO},
  };
  for (const auto& [name, command] : programs) {
    for (const char* umask : {"022", "000"}) {
      SCOPED_TRACE(std::string(name) + ", umask " + umask);
      std::string templ = (fs::temp_directory_path() / "file_modes_test.XXXXXX").string();
      ASSERT_NE(::mkdtemp(templ.data()), nullptr);
      const fs::path root = templ;
      const fs::path existing = root / "existing";
      fs::create_directory(existing);
      ::chmod(existing.c_str(), 0755);
      const fs::path data = existing / "made" / "data";
      const fs::path hive = root / "hive" / "registry.reg";
      const std::string run = std::string("umask ") + umask + " && HOME='" + root.string() +
                              "' ZV_REGISTRY='" + hive.string() + "' " + command + " '" +
                              data.string() + "' > /dev/null 2>&1 < /dev/null";
      const int status = std::system(run.c_str());
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << run;
      for (const fs::path& folder : {existing / "made", data, hive.parent_path()}) {
        ASSERT_TRUE(fs::is_directory(folder)) << folder;
        EXPECT_EQ(ModeOf(folder), 0700u) << folder;
      }
      EXPECT_EQ(ModeOf(existing), 0755u);
      EXPECT_EQ(ModeOf(data / "zodezerided.db"), 0600u);
      EXPECT_EQ(ModeOf(hive), 0600u);
      std::error_code ec;
      fs::remove_all(root, ec);
    }
  }
}

}  // namespace
}  // namespace zv::sqlserver
