#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/forms/tests/temp_dir.h"
#include "platform/forms/tests/xml_check.h"
#include "timeplan/tests/plan_fixture.h"

namespace {

TEST(TplanHost, WritesAWellFormedSvgOfTheWeek) {
  zv::forms::testing::TempDir dir;
  const std::string bin = zv::kestrune::BinaryDir();
  const std::string svg_path = dir.File("week.svg");
  const std::string bmp_path = dir.File("toolbox.bmp");
  // Setting ZV_REGISTRY makes the host use this hive instead of creating its own. Both output
  // streams go to a file, which keeps the test log quiet.
  const std::string command = "ZV_REGISTRY='" + dir.File("registry.reg") + "' '" + bin +
                              "/bin/tplanhost' --out '" + svg_path + "' --bitmap '" + bmp_path +
                              "' > '" + dir.File("out.txt") + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);

  std::ifstream in(svg_path);
  ASSERT_TRUE(in);
  const std::string svg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(zv::forms::testing::XmlProblem(svg), "");
  // The captions with & and < prove that text is escaped. The tool tip appears because the mouse
  // at (1400, 800) lies on the first label: 08:30 to 12:00 on Monday spans x 1278 to 1614, and its
  // row y 567 to 1134.
  for (const char* drawn :
       {">Besprechung</tspan>", ">Urlaub</tspan>", ">Wochenplanung\\101\\Team</tspan>",
        ">Meier &amp; Söhne\\103\\Angebot</tspan>", ">Kunde &lt;Nord&gt;\\104\\Besuch</tspan>",
        ">08:30 - 12:00</tspan>",  // the tool tip over the first appointment
        "<line id=\"Line1(6)\" x1=\"10350\"", "<title>Neuen Termin erfassen durch Doppelclick"}) {
    EXPECT_NE(svg.find(drawn), std::string::npos) << drawn;
  }
  // A second opinion from xmllint, skipped where the tool is not installed.
  if (std::system("xmllint --version >/dev/null 2>&1") == 0) {
    EXPECT_EQ(std::system(("xmllint --noout '" + svg_path + "'").c_str()), 0);
  }
  std::ifstream bmp(bmp_path, std::ios::binary);
  EXPECT_TRUE(bmp);
}

// tplanhost run as a new user runs it: in a working folder of its own, with a temporary
// folder of its own and no ZV_REGISTRY, so that it makes a private hive there that it
// must remove again.
class TplanHostRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(Work());
    std::filesystem::create_directory(Tmp());
  }

  std::filesystem::path Work() const { return dir_.File("work"); }
  std::filesystem::path Tmp() const { return dir_.File("tmp"); }

  // Runs tplanhost with `args` after the shell commands `before` (limits, traps) and
  // answers its exit code, -1 when it did not exit (a signal ended it).
  int Run(const std::vector<std::string>& args, const std::string& before = "",
          const std::string& tmpdir = "") {
    std::string command =
        "cd " + Quote(Work().string()) + " && " + before +
        " exec env -u ZV_REGISTRY TMPDIR=" + Quote(tmpdir.empty() ? Tmp().string() : tmpdir) + " " +
        Quote(zv::kestrune::BinaryDir() + "/bin/tplanhost");
    for (const std::string& a : args) command += " " + Quote(a);
    command += " >" + Quote(dir_.File("out.txt")) + " 2>" + Quote(dir_.File("err.txt"));
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Err() const { return ReadAll(dir_.File("err.txt")); }

  // The names in a folder, sorted.
  static std::vector<std::string> Names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  static std::string Quote(const std::string& s) {
    std::string quoted = "'";
    for (char c : s) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
  }
  static std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  zv::forms::testing::TempDir dir_;
};

// A picture that cannot be written is one line on stderr that names the file and the
// system's reason, and exit code 1; the private hive goes, and so does a file that
// the program made but could not write whole.
TEST_F(TplanHostRun, APictureThatCannotBeWrittenIsNamedWithItsReason) {
  struct Case {
    const char* label;
    std::vector<std::string> args;
    const char* error;              // the line on stderr after "tplanhost: "
    std::vector<std::string> left;  // in the working folder afterwards
    const char* before = "";
  };
  const Case cases[] = {
      {"into a missing folder",
       {"--out", "missing/plan.svg"},
       "cannot write the picture to \"missing/plan.svg\": No such file or directory",
       {}},
      {"onto a folder", {"--out", "."}, "cannot write the picture to \".\": Is a directory", {}},
      {"an empty name",
       {"--out", ""},
       "cannot write the picture to \"\": No such file or directory",
       {}},
      {"onto a full device",
       {"--out", "/dev/full"},
       "cannot write the picture to \"/dev/full\": No space left on device",
       {}},
      // The shell's file size limit (2 kB in blocks of 512 bytes, or 4 kB) holds the
      // registry's file but not the picture; the program is told, rather than killed.
      {"beyond the file size limit",
       {"--out", "plan.svg"},
       "cannot write the picture to \"plan.svg\": File too large",
       {},
       "trap '' XFSZ && ulimit -f 4 &&"},
      {"the bitmap into a missing folder",
       {"--out", "plan.svg", "--bitmap", "missing/toolbox.bmp"},
       "cannot write the toolbox bitmap to \"missing/toolbox.bmp\": No such file or directory",
       {"plan.svg"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    for (const std::string& name : Names(Work())) std::filesystem::remove_all(Work() / name);
    EXPECT_EQ(Run(c.args, c.before), 1);
    EXPECT_EQ(Err(), std::string("tplanhost: ") + c.error + "\n");
    EXPECT_EQ(Names(Work()), c.left);
    EXPECT_EQ(Names(Tmp()), std::vector<std::string>{});
  }
}

// A library that cannot be registered is named with the reason, and the private hive
// goes all the same.
TEST_F(TplanHostRun, ALibraryThatCannotBeRegisteredIsNamedWithItsReason) {
  std::ofstream(Work() / "text.so") << "no library\n";
  for (const std::string library : {"missing.so", "text.so"}) {
    SCOPED_TRACE(library);
    EXPECT_EQ(Run({"--out", "plan.svg", "--library", library}), 1);
    const std::string prefix = "tplanhost: cannot register \"" + library + "\": ";
    const std::string err = Err();
    EXPECT_EQ(err.rfind(prefix, 0), 0u) << err;
    EXPECT_GT(err.size(), prefix.size() + 1) << "no reason: " << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(Names(Work()), std::vector<std::string>{"text.so"});
    EXPECT_EQ(Names(Tmp()), std::vector<std::string>{});
  }
}

// A temporary folder that cannot hold the private hive is named with the reason.
TEST_F(TplanHostRun, AnUnusableTemporaryFolderIsNamedWithItsReason) {
  std::ofstream(Work() / "file") << "a file\n";
  const std::string file = (Work() / "file").string();
  const std::string missing = (Work() / "missing").string();
  EXPECT_EQ(Run({"--out", "plan.svg"}, "", file), 1);
  EXPECT_EQ(Err(), "tplanhost: cannot make a private registry folder in \"" + file +
                       "\": Not a directory\n");
  EXPECT_EQ(Run({"--out", "plan.svg"}, "", missing), 1);
  EXPECT_EQ(Err(), "tplanhost: cannot make a private registry folder in \"" + missing +
                       "\": No such file or directory\n");
  EXPECT_EQ(Names(Work()), std::vector<std::string>{"file"});
}

TEST_F(TplanHostRun, AWholeRunLeavesThePicturesAndNoPrivateHive) {
  EXPECT_EQ(Run({"--out", "plan.svg", "--bitmap", "toolbox.bmp"}), 0);
  EXPECT_EQ(Err(), "");
  EXPECT_EQ(Names(Work()), (std::vector<std::string>{"plan.svg", "toolbox.bmp"}));
  EXPECT_EQ(Names(Tmp()), std::vector<std::string>{});
}

}  // namespace
