// Every program of ours as a user first meets it: --help prints the usage on
// standard output and succeeds, an unknown option is refused with exit status
// 2 and the usage on standard error, and neither starts the program or makes
// anything (no folder, no catalogue, no hive, no window).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Program {
  const char* name;
  const char* path;
};

const std::vector<Program>& Programs() {
  static const std::vector<Program> programs = {
      {"zvdb", ZV_ZVDB},           {"zvreg", ZV_ZVREG},       {"zvdemo", ZV_ZVDEMO},
      {"tplanhost", ZV_TPLANHOST}, {"mkwinapi", ZV_MKWINAPI},
#ifdef ZV_FENNICK
      {"fennick", ZV_FENNICK},
#endif
  };
  return programs;
}

class ProgramsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "programs_test.XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    root_ = templ;
    for (const char* d : {"work", "home", "tmp", "log"}) fs::create_directory(root_ / d);
    hive_ = root_ / "home/registry.reg";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // Runs the program in an empty folder of its own, with a home, a temporary
  // folder and a hive of its own (hive_) and no display; answers its exit
  // status, 124 when it had to be stopped after two minutes.
  int Run(const Program& program, const std::string& args) {
    const std::string cmd =
        "cd '" + (root_ / "work").string() + "' && env -u DISPLAY HOME='" +
        (root_ / "home").string() + "' XDG_CONFIG_HOME='" + (root_ / "home/.config").string() +
        "' TMPDIR='" + (root_ / "tmp").string() + "' ZV_REGISTRY='" + hive_.string() +
        "' timeout 120 '" + program.path + "' " + args + " > '" + (root_ / "log/out").string() +
        "' 2> '" + (root_ / "log/err").string() + "' < /dev/null";
    const int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Log(const char* name) const {
    std::ifstream in(root_ / "log" / name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // What the program made in the folders it was given.
  std::vector<std::string> Made() const {
    std::vector<std::string> made;
    for (const char* d : {"work", "home", "tmp"})
      for (const auto& entry : fs::recursive_directory_iterator(root_ / d))
        made.push_back(fs::relative(entry.path(), root_).string());
    return made;
  }
  fs::path root_;
  fs::path hive_;
};

TEST_F(ProgramsTest, HelpIsAnsweredOnStandardOutputAndDoesNothingElse) {
  for (const Program& program : Programs()) {
    for (const char* args : {"--help", "-h"}) {
      SCOPED_TRACE(std::string(program.name) + " " + args);
      EXPECT_EQ(Run(program, args), 0);
      EXPECT_EQ(Log("out").rfind(std::string("usage: ") + program.name, 0), 0u) << Log("out");
      EXPECT_EQ(Log("err"), "");
      EXPECT_EQ(Made(), std::vector<std::string>{});
    }
  }
}

TEST_F(ProgramsTest, AnUnknownOptionIsRefusedAndMakesNothing) {
  for (const Program& program : Programs()) {
    for (const char* args : {"--frobnicate", "-x", "--frobnicate here"}) {
      SCOPED_TRACE(std::string(program.name) + " " + args);
      EXPECT_EQ(Run(program, args), 2);
      EXPECT_EQ(Log("out"), "");
      EXPECT_NE(Log("err").find("usage: "), std::string::npos) << Log("err");
      EXPECT_EQ(Made(), std::vector<std::string>{});
    }
  }
}

// An option the program knows, given where it does not belong, is refused too,
// before anything is made.
TEST_F(ProgramsTest, AnOptionOutOfPlaceIsRefusedAndMakesNothing) {
  const std::pair<Program, const char*> cases[] = {
      {{"zvdb", ZV_ZVDB}, "create db --key default"},
      {{"zvdb", ZV_ZVDB}, "create db --frobnicate x"},
      {{"zvdb", ZV_ZVDB}, "create -db"},
      {{"zvdemo", ZV_ZVDEMO}, "demo --out x"},
      {{"zvdemo", ZV_ZVDEMO}, "-demo"},
      {{"mkwinapi", ZV_MKWINAPI}, "--list out.dat"},
  };
  for (const auto& [program, args] : cases) {
    SCOPED_TRACE(std::string(program.name) + " " + args);
    EXPECT_EQ(Run(program, args), 2);
    EXPECT_NE(Log("err").find("usage: "), std::string::npos) << Log("err");
    EXPECT_EQ(Made(), std::vector<std::string>{});
  }
}

// A registry file that no program can use (a FIFO, a file that is no
// registry, a key of 20,000 levels) holds up none of those that write it:
// each ends at once with an error, and the file is as it was.
TEST_F(ProgramsTest, ARegistryFileThatCannotBeUsedHoldsUpNoProgram) {
  std::string deep = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE";
  for (int i = 0; i < 20000; ++i) deep += "\\a";
  deep += "]\n";
  const std::pair<const char*, std::string> files[] = {
      {"a FIFO", ""}, {"no registry", "hello\n"}, {"a key of 20,000 levels", deep}};
  const std::pair<Program, std::string> runs[] = {
      {{"zvdemo", ZV_ZVDEMO}, "'" + (root_ / "work/demo").string() + "'"},
      {{"tplanhost", ZV_TPLANHOST}, ""},
  };
  for (const auto& [what, text] : files) {
    hive_ = root_ / "home" / (std::string(what) + ".reg");
    if (text.empty()) {
      ASSERT_EQ(::mkfifo(hive_.c_str(), 0600), 0);
    } else {
      std::ofstream(hive_, std::ios::binary) << text;
    }
    for (const auto& [program, args] : runs) {
      SCOPED_TRACE(std::string(program.name) + " on " + what);
      EXPECT_EQ(Run(program, args), 1);
      EXPECT_NE(Log("err"), "");
      if (text.empty()) {
        EXPECT_TRUE(fs::is_fifo(hive_));
      } else {
        std::ifstream in(hive_, std::ios::binary);
        std::stringstream now;
        now << in.rdbuf();
        EXPECT_EQ(now.str(), text);
      }
    }
  }
}

}  // namespace
