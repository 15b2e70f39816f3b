// Every program of ours as a user first meets it: --help prints the usage on
// standard output and succeeds, an unknown option is refused with exit status
// 2 and the usage on standard error, and neither starts the program or makes
// anything (no folder, no catalogue, no hive, no window). And every program
// that writes the registry as it meets a hive it cannot use, another
// process's lock, or a umask that would let others read what it makes.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/registry/tests/processes.h"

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
  // `env` sets further variables ("NAME=value ..."); `input` is the file
  // standard input reads.
  int Run(const Program& program, const std::string& args, const std::string& env = "",
          const std::string& input = "/dev/null") {
    const std::string cmd =
        "cd '" + (root_ / "work").string() + "' && env -u DISPLAY " + env + " HOME='" +
        (root_ / "home").string() + "' XDG_CONFIG_HOME='" + (root_ / "home/.config").string() +
        "' TMPDIR='" + (root_ / "tmp").string() + "' ZV_REGISTRY='" + hive_.string() +
        "' timeout 120 '" + program.path + "' " + args + " > '" + (root_ / "log/out").string() +
        "' 2> '" + (root_ / "log/err").string() + "' < '" + input + "'";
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

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

unsigned ModeOf(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A hand edit left the connection key's Password without its closing quote:
// every program that would set the machine up with that hive refuses it,
// naming the file and the line by number and text, exits 1 and leaves the
// file byte for byte; what can be read of it still reads.
TEST_F(ProgramsTest, TheSetUpProgramsRefuseAHiveWithALineThatCannotBeRead) {
  const Program zvdb{"zvdb", ZV_ZVDB};
  const fs::path db = root_ / "work/db";
  ASSERT_EQ(Run(zvdb, "init '" + db.string() + "'"), 0) << Log("err");
  std::string text = ReadAll(hive_);
  const std::size_t password = text.find("\"Password\"=\"");
  ASSERT_NE(password, std::string::npos) << text;
  const std::size_t end = text.find('\n', password);
  text.erase(end - 1, 1);  // the closing quote
  text += "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrin\\reports]\n\"Server\"=\"/srv/reports\"\n";
  { std::ofstream(hive_, std::ios::binary | std::ios::trunc) << text; }
  const std::string line = text.substr(password, end - 1 - password);
  const std::string number = std::to_string(
      std::count(text.begin(), text.begin() + static_cast<long>(password), '\n') + 1);
  const fs::path input = root_ / "log/password";
  std::ofstream(input) << "a new password\n";
  const struct Case {
    Program program;
    std::string args;
  } cases[] = {
      {zvdb, "configure '" + db.string() + "'"},
      {zvdb, "init '" + (root_ / "work/other").string() + "'"},
      {{"zvdemo", ZV_ZVDEMO}, "'" + db.string() + "'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program.name) + " " + c.args);
    EXPECT_EQ(Run(c.program, c.args, "", input.string()), 1);
    const std::string err = Log("err");
    EXPECT_NE(err.find(hive_.string() + " line " + number +
                       ": a line that cannot be read: " + line + "; the file is left as it is"),
              std::string::npos)
        << err;
    EXPECT_EQ(ReadAll(hive_), text);
    EXPECT_EQ(fs::exists(root_ / "work/other"), false);
    EXPECT_EQ(std::distance(fs::directory_iterator(db), fs::directory_iterator()), 1);
  }
  ::setenv("ZV_REGISTRY", hive_.c_str(), 1);
  namespace reg = zv::registry;
  for (const auto& [key, server] :
       {std::pair<std::string, std::string>{"default", db.string()}, {"reports", "/srv/reports"}}) {
    reg::HKEY h = 0;
    ASSERT_EQ(reg::RegOpenKey(reg::HKEY_LOCAL_MACHINE, "SOFTWARE\\Tavrin\\" + key, &h),
              reg::ERROR_SUCCESS);
    std::string value;
    EXPECT_EQ(reg::RegQueryValue(h, "Server", &value), reg::ERROR_SUCCESS);
    EXPECT_EQ(value, server);
    reg::RegCloseKey(h);
  }
  ::unsetenv("ZV_REGISTRY");
}

// Another process holds the registry's lock: each program says once, on
// standard error, that it waits and for whom, then gives up and exits 1.
TEST_F(ProgramsTest, EveryProgramSaysItWaitsForAHeldRegistryLock) {
  zv::registry::testing::HeldLock held(hive_.string() + ".lock");
  ASSERT_TRUE(held.held());
  const std::pair<Program, std::string> runs[] = {
      {{"zvdb", ZV_ZVDB}, "init '" + (root_ / "work/db").string() + "'"},
      {{"zvdemo", ZV_ZVDEMO}, "'" + (root_ / "work/demo").string() + "'"},
      {{"tplanhost", ZV_TPLANHOST}, ""},
  };
  for (const auto& [program, args] : runs) {
    SCOPED_TRACE(program.name);
    EXPECT_EQ(Run(program, args, "ZV_REGISTRY_LOCK_WAIT=0.3"), 1);
    const std::string err = Log("err");
    const std::string waiting =
        std::string(program.name) + ": waiting up to 0.3 s for the registry " + hive_.string() +
        ": its lock " + hive_.string() + ".lock is held by process " + std::to_string(held.pid());
    EXPECT_EQ(err.rfind(waiting, 0), 0u) << err;
    EXPECT_EQ(err.find("waiting", waiting.size()), std::string::npos) << "one line: " << err;
    EXPECT_NE(err.find("; gave up after 0.3 s"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(hive_));
  }
}

// A registry file that a program makes is readable and writable by its owner
// only, its lock too, even under umask 000: the hive names the libraries the
// programs load. What the user asked a program to write takes the umask's mode.
TEST_F(ProgramsTest, AHiveAProgramMakesIsOwnerOnlyWhateverTheUmask) {
  const std::pair<Program, std::string> runs[] = {
      {{"zvreg", ZV_ZVREG}, "'" + std::string(ZV_KESTRUNE) + "'"},
      {{"tplanhost", ZV_TPLANHOST}, "--out plan.svg"},
  };
  const mode_t umask = ::umask(0);
  for (const auto& [program, args] : runs) {
    SCOPED_TRACE(program.name);
    hive_ = root_ / "home" / program.name / "registry.reg";
    EXPECT_EQ(Run(program, args), 0) << Log("err");
    EXPECT_EQ(ModeOf(hive_.parent_path()), 0700u);
    EXPECT_EQ(ModeOf(hive_), 0600u);
    EXPECT_EQ(ModeOf(hive_.string() + ".lock"), 0600u);
    EXPECT_FALSE(fs::exists(hive_.string() + ".tmp"));
  }
  EXPECT_EQ(ModeOf(root_ / "work/plan.svg"), 0666u);
  ::umask(umask);
}

}  // namespace
