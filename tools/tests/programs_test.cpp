// Every program of ours as a user first meets it: --help prints the usage on
// standard output and succeeds, an unknown option is refused with exit status
// 2 and the usage on standard error, and neither starts the program or makes
// anything (no folder, no catalogue, no hive, no window).
#include <gtest/gtest.h>
#include <stdlib.h>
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
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // Runs the program in an empty folder of its own, with a home, a temporary
  // folder and a hive of its own and no display; answers its exit status.
  int Run(const Program& program, const std::string& args) {
    const std::string cmd =
        "cd '" + (root_ / "work").string() + "' && env -u DISPLAY HOME='" +
        (root_ / "home").string() + "' XDG_CONFIG_HOME='" + (root_ / "home/.config").string() +
        "' TMPDIR='" + (root_ / "tmp").string() + "' ZV_REGISTRY='" +
        (root_ / "home/registry.reg").string() + "' '" + program.path + "' " + args + " > '" +
        (root_ / "log/out").string() + "' 2> '" + (root_ / "log/err").string() + "' < /dev/null";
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

}  // namespace
