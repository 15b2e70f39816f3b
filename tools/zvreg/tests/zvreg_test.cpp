#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/registry/registry.h"
#include "platform/registry/tests/processes.h"

namespace {

namespace reg = zv::registry;

// Runs zvreg against a hive in a directory of the test's own.
class ZvregTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (std::filesystem::temp_directory_path() / "zvreg_test.XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    hive_ = (dir_ / "registry.reg").string();
    ASSERT_EQ(setenv("ZV_REGISTRY", hive_.c_str(), 1), 0);
  }
  void TearDown() override {
    unsetenv("ZV_REGISTRY");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // zvreg's exit status (124 when it had to be stopped after two minutes);
  // its output goes to a file in the test's directory. `env` sets variables.
  int Run(const std::string& args, const std::string& env = "") {
    const std::string cmd = env + " timeout 120 " + std::string(ZVREG_PATH) + " " + args + " > '" +
                            (dir_ / "out.txt").string() + "' 2>&1";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // What the last Run printed.
  std::string Out() const { return Read(dir_ / "out.txt"); }
  static std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool Registered(const char* progid) {
    reg::HKEY key = 0;
    if (reg::RegOpenKey(reg::HKEY_CLASSES_ROOT, progid, &key) != reg::ERROR_SUCCESS) return false;
    reg::RegCloseKey(key);
    return true;
  }

  std::filesystem::path dir_;
  std::string hive_;
};

TEST_F(ZvregTest, RegistersAndUnregistersALibrary) {
  ASSERT_EQ(Run(std::string("'") + ZV_TEST_SERVER_PATH + "'"), 0);
  EXPECT_TRUE(Registered("ZvTest.cWidget"));
  ASSERT_EQ(Run(std::string("-u '") + ZV_TEST_SERVER_PATH + "'"), 0);
  EXPECT_FALSE(Registered("ZvTest.cWidget"));
}

TEST_F(ZvregTest, HelpGoesToStandardOutputAndSucceeds) {
  const std::string out = (dir_ / "help.txt").string();
  // Standard error is dropped, so usage printed there would leave the first line empty.
  const std::string cmd = std::string(ZVREG_PATH) + " --help > '" + out + "' 2> /dev/null";
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::ifstream in(out);
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, "usage: zvreg [-u] <library>");
}

TEST_F(ZvregTest, FailsForWhatIsNoServer) {
  EXPECT_EQ(Run("'" + (dir_ / "missing.so").string() + "'"), 1);
  // No library is a malformed command line (2); the missing file above parses well and fails at
  // registration (1).
  EXPECT_EQ(Run(""), 2);
  EXPECT_EQ(Run("-x lib.so"), 2);
  EXPECT_FALSE(std::filesystem::exists(hive_) && Registered("ZvTest.cWidget"));
}

const std::string kServer = std::filesystem::canonical(ZV_TEST_SERVER_PATH).string();

std::string Quoted(const std::string& path) {
  return "'" + path + "'";
}

// A copy of the library unregisters nothing of the original's, and says so
// with a status of its own; so does unregistering twice.
TEST_F(ZvregTest, UnregisteringACopySaysThereWasNothingToUnregister) {
  ASSERT_EQ(Run(Quoted(kServer)), 0) << Out();
  const std::string copy = (dir_ / "libcopy.so").string();
  std::filesystem::copy_file(kServer, copy);
  EXPECT_EQ(Run("-u " + Quoted(copy)), 3);
  EXPECT_EQ(Out().rfind("zvreg: nothing to unregister: no class in " + hive_ + " names " + copy +
                            "; " + kServer + " holds ZvTest.cWidget, ",
                        0),
            0u)
      << Out();
  EXPECT_TRUE(Registered("ZvTest.cWidget"));
  EXPECT_EQ(Run("-u " + Quoted(kServer)), 0) << Out();
  EXPECT_FALSE(Registered("ZvTest.cWidget"));
  EXPECT_EQ(Run("-u " + Quoted(kServer)), 3);
  EXPECT_NE(Out().find("nothing to unregister"), std::string::npos) << Out();
}

// A FIFO, given as the library or as the registry file, is refused at once,
// and the message names it.
TEST_F(ZvregTest, RefusesWhatIsNoRegularFileAtOnce) {
  const std::string fifo = (dir_ / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string args;
    std::string env;
    std::string message;
  };
  const Case cases[] = {
      {Quoted(fifo), "", "zvreg: " + fifo + ": is a FIFO, not a library\n"},
      {"-u " + Quoted(fifo), "", "zvreg: " + fifo + ": is a FIFO, not a library\n"},
      {Quoted(kServer), "ZV_REGISTRY=" + Quoted(fifo),
       "zvreg: registering " + kServer + " failed with 5: " + fifo +
           ": is a FIFO, not a registry file\n"},
      {"-u " + Quoted(kServer), "ZV_REGISTRY=" + Quoted(fifo),
       "zvreg: unregistering " + kServer + " failed with 5: " + fifo +
           ": is a FIFO, not a registry file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args + " " + c.env);
    EXPECT_EQ(Run(c.args, c.env), 1);
    EXPECT_EQ(Out(), c.message);
  }
  struct stat st;
  ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A file that is no registry, holds a key far beyond the bounds or a line that
// cannot be read (a hand edit that lost a quote) is left byte for byte by a
// registration and an unregistration alike, and the error names the file and
// the line.
TEST_F(ZvregTest, ARegistryFileIsNeverWrittenOverNorLosesALine) {
  std::string deep = "[HKEY_LOCAL_MACHINE";
  for (int i = 0; i < 20000; ++i) deep += "\\a";
  deep += "]";
  const std::string password =
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrin\\default]\n\"Server\"=\"/srv/"
      "db\"\n\"Password\"=\"s3cret\n";
  struct Case {
    const char* what;
    std::string file;
    int status;
    std::string message;  // how the message begins
  };
  const Case cases[] = {
      {"another kind of file", "export PATH=/bin\n" + password, 1,
       "zvreg: " + hive_ +
           " line 1: no REGEDIT4 header: export PATH=/bin; the file is left as it is\n"},
      {"a key of 20,000 levels", "REGEDIT4\n\n" + password + "\n" + deep + "\n\"v\"=\"1\"\n", 1,
       "zvreg: " + hive_ + " line 7: a key deeper than 512 levels: [HKEY_LOCAL_MACHINE\\a\\a\\a"},
      {"a value without its closing quote", "REGEDIT4\n\n" + password, 1,
       "zvreg: " + hive_ +
           " line 5: a line that cannot be read: \"Password\"=\"s3cret; the file is left as it "
           "is\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    { std::ofstream(hive_, std::ios::binary | std::ios::trunc) << c.file; }
    for (const std::string how : {"", "-u "}) {
      EXPECT_EQ(Run(how + Quoted(kServer)), c.status) << Out();
      EXPECT_EQ(Out().rfind(c.message, 0), 0u) << Out();
      EXPECT_EQ(Read(hive_), c.file);
    }
  }
}

// Another process holds the registry's lock: zvreg says it waits, then gives
// up naming the lock file and its holder; the hive is as it was.
TEST_F(ZvregTest, AHeldLockIsWaitedForWithALineThenRefused) {
  ASSERT_EQ(Run(Quoted(kServer)), 0) << Out();
  const std::string before = Read(hive_);
  zv::registry::testing::HeldLock held(hive_ + ".lock");
  ASSERT_TRUE(held.held());
  EXPECT_EQ(Run("-u " + Quoted(kServer), "ZV_REGISTRY_LOCK_WAIT=0.3"), 1);
  const std::string holder = hive_ + ".lock is held by process " + std::to_string(held.pid());
  const std::string out = Out();
  EXPECT_EQ(
      out.rfind("zvreg: waiting up to 0.3 s for the registry " + hive_ + ": its lock " + holder, 0),
      0u)
      << out;
  const std::string refusal =
      "\nzvreg: unregistering " + kServer + " failed with 33: " + hive_ + ": its lock " + holder;
  EXPECT_NE(out.find(refusal), std::string::npos) << out;
  EXPECT_NE(out.find("; gave up after 0.3 s\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("waiting", out.find('\n')), std::string::npos) << "one wait: " << out;
  EXPECT_EQ(Read(hive_), before);
}

}  // namespace
