/*
 * Runs the zvreg program through the shell and checks its exit status, its usage text and the
 * registry it leaves. The fixture points ZV_REGISTRY at a hive in a fresh temporary folder; child
 * processes inherit that variable, so zvreg and the lookups made in this process name the same
 * hive. SetUp must therefore come before either.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/registry/registry.h"

namespace {

namespace reg = zv::registry;

// Runs zvreg against a hive in a directory of the test's own.
class ZvregTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (std::filesystem::temp_directory_path() / "zvreg_test.XXXXXX").string();
    // mkdtemp overwrites the X's in place, so templ holds the real folder name only after this
    // call.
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
  // zvreg's exit status; its output goes to a file in the test's directory.
  int Run(const std::string& args) {
    const std::string cmd =
        std::string(ZVREG_PATH) + " " + args + " > '" + (dir_ / "out.txt").string() + "' 2>&1";
    const int status = std::system(cmd.c_str());
    // system() answers a wait status, not the exit code: on Linux exit 2 arrives as 512 and is
    // unpacked here.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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

}  // namespace
