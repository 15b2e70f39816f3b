// The files the system creates hold records, login hashes, error reports and
// command names: each is created readable and writable by its owner only,
// whatever the umask of the process that creates it.
#include <gtest/gtest.h>
#include <sys/stat.h>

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

}  // namespace
}  // namespace zv::sqlserver
