// The build installed into a temporary prefix with cmake --install: every file
// where a Linux system expects it, programs that run from the prefix without
// LD_LIBRARY_PATH, and the demo's road walked there (zvdb creates the database
// from the installed schema, zvreg registers the installed library, the
// installed zvdemo walks its pages as the build tree's does), and the viewer
// that finds its data file in the prefix.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/forms/window/testing/xserver.h"

namespace zv {
namespace {

namespace fs = std::filesystem;
namespace xt = forms::windowtest;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) out.insert(entry.path().filename());
  return out;
}

// The project's own libraries, as ldd names them.
bool IsOurs(const std::string& library) {
  return library.rfind("libzv_", 0) == 0 || library == "libcorvane_stage.so" ||
         library == "libkestrune.so" || library == "libpellorin.so";
}

// The program run with the given environment settings and without
// LD_LIBRARY_PATH, so that nothing but its own RPATH finds the libraries.
int RunInstalled(const std::vector<std::string>& env, const std::vector<std::string>& argv,
                 std::string* out = nullptr) {
  std::vector<std::string> all = {"env", "-u", "LD_LIBRARY_PATH"};
  all.insert(all.end(), env.begin(), env.end());
  all.insert(all.end(), argv.begin(), argv.end());
  return xt::Run(all, out);
}

// A fresh prefix with the build installed in it, and room beside it for the
// files the programs make; all removed at the end. cmake --install writes its
// list of installed files into the build folder: that file is put back as it
// was, so the test leaves the build folder as it found it.
class InstalledTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string made = xt::MakeTempDir("zv-install");
    ASSERT_FALSE(made.empty());
    scratch_ = fs::canonical(made);
    prefix_ = scratch_ / "prefix";
    const fs::path manifest = fs::path(ZV_BINARY_ROOT) / "install_manifest.txt";
    const bool had_manifest = fs::exists(manifest);
    const std::string saved = had_manifest ? ReadAll(manifest) : "";
    std::string log;
    const int rc = xt::Run(
        {ZV_CMAKE_COMMAND, "--install", ZV_BINARY_ROOT, "--prefix", prefix_.string()}, &log);
    std::error_code ec;
    if (had_manifest) {
      std::ofstream(manifest, std::ios::binary | std::ios::trunc) << saved;
    } else {
      fs::remove(manifest, ec);
    }
    ASSERT_EQ(rc, 0) << log;
  }
  void TearDown() override {
    std::error_code ec;
    if (!scratch_.empty()) fs::remove_all(scratch_, ec);
  }
  fs::path Bin() const { return prefix_ / ZV_INSTALL_BINDIR; }
  fs::path Lib() const { return prefix_ / ZV_INSTALL_LIBDIR; }
  fs::path Data() const { return prefix_ / ZV_INSTALL_DATADIR; }

  fs::path scratch_, prefix_;
};

TEST_F(InstalledTest, EveryFileIsWhereTheSystemExpectsIt) {
  EXPECT_EQ(Names(Bin()),
            (std::set<std::string>{"fennick", "tplanhost", "zvdb", "zvdemo", "zvreg"}));
  EXPECT_EQ(Names(Lib()), (std::set<std::string>{
                              "libcorvane_stage.so", "libkestrune.so", "libpellorin.so",
                              "libzv_ado.so", "libzv_automation.so", "libzv_com.so",
                              "libzv_complus.so", "libzv_eventlog.so", "libzv_forms.so",
                              "libzv_forms_window.so", "libzv_registry.so", "libzv_sqlserver.so"}));
  EXPECT_EQ(Names(Data()), (std::set<std::string>{"database", "winapi.dat"}));
  EXPECT_EQ(ReadAll(Data() / "winapi.dat"), ReadAll(fs::path(ZV_BINARY_ROOT) / "bin/winapi.dat"));
  // The schema folder as the catalogue loader reads it, without the tests.
  const fs::path source = fs::path(ZV_SOURCE_ROOT) / "database";
  EXPECT_EQ(Names(Data() / "database"),
            (std::set<std::string>{"README.md", "procedures", "seed", "tables"}));
  for (const char* folder : {"tables", "procedures", "seed"}) {
    SCOPED_TRACE(folder);
    EXPECT_EQ(Names(Data() / "database" / folder), Names(source / folder));
  }

  // Each program and library finds the project's libraries in the prefix and
  // every other library on the system, none in the build tree.
  std::vector<fs::path> files;
  for (const fs::path& dir : {Bin(), Lib()})
    for (const auto& entry : fs::directory_iterator(dir)) files.push_back(entry.path());
  for (const fs::path& file : files) {
    SCOPED_TRACE(file);
    std::string out;
    ASSERT_EQ(RunInstalled({}, {"ldd", file.string()}, &out), 0);
    EXPECT_EQ(out.find("not found"), std::string::npos) << out;
    EXPECT_EQ(out.find(ZV_BINARY_ROOT), std::string::npos) << out;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string name, arrow, path;
      words >> name >> arrow >> path;
      if (arrow == "=>" && IsOurs(name)) {
        EXPECT_EQ(fs::path(path).parent_path().lexically_normal(), Lib()) << line;
      }
    }
  }
}

// What the demo prints from its first record on, with the clock's reading
// taken out: the lines before name the folders, which differ between runs.
std::string Walk(const std::string& output) {
  const std::size_t start = output.find("\n\n");
  std::istringstream lines(start == std::string::npos ? "" : output.substr(start + 2));
  std::string walk;
  for (std::string line; std::getline(lines, line);) {
    const std::size_t at = line.find("DateCreated = ");
    walk += (at == std::string::npos ? line : line.substr(0, at) + "DateCreated = <now>") + "\n";
  }
  return walk;
}

TEST_F(InstalledTest, TheDemoRoadRunsFromThePrefix) {
  const fs::path var = scratch_ / "var";
  const std::string hive = "ZV_REGISTRY=" + (var / "registry.reg").string();
  // A procedure only the installed schema has shows which schema zvdb read.
  std::ofstream(Data() / "database/procedures/zz_installed.sql")
      << "CREATE SYNONYM Installed_ClientLoad FOR Q5_ClientLoad;\n";

  std::string out;
  ASSERT_EQ(RunInstalled({hive}, {(Bin() / "zvdb").string(), "init", var.string()}, &out), 0)
      << out;
  const fs::path catalogue = var / "zodezerided.db";
  EXPECT_NE(out.find("created " + catalogue.string() + " from " + (Data() / "database").string()),
            std::string::npos)
      << out;
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(catalogue.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db,
                               "SELECT count(*) FROM sys_procedures WHERE name = "
                               "'Installed_ClientLoad'",
                               -1, &stmt, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(stmt, 0), 1) << "zvdb did not read the installed schema";
  sqlite3_finalize(stmt);
  sqlite3_close(db);

  const fs::path library = Lib() / "libcorvane_stage.so";
  ASSERT_EQ(RunInstalled({hive}, {(Bin() / "zvreg").string(), library.string()}, &out), 0) << out;
  EXPECT_NE(out.find("registered " + library.string()), std::string::npos) << out;
  std::string registry = ReadAll(var / "registry.reg");
  EXPECT_NE(registry.find(library.string()), std::string::npos) << registry;
  EXPECT_EQ(registry.find(ZV_BINARY_ROOT), std::string::npos) << registry;

  std::string installed;
  ASSERT_EQ(RunInstalled({hive}, {(Bin() / "zvdemo").string(), var.string()}, &installed), 0)
      << installed;
  EXPECT_NE(installed.find("database   " + catalogue.string() + " (exists)\n"), std::string::npos)
      << installed;
  EXPECT_NE(installed.find("registered " + library.string() + "\n"), std::string::npos)
      << installed;
  registry = ReadAll(var / "registry.reg");
  EXPECT_EQ(registry.find(ZV_BINARY_ROOT), std::string::npos) << registry;

  // The build tree's demo on a database of its own walks the same pages.
  const fs::path ref = scratch_ / "ref";
  std::string built;
  ASSERT_EQ(xt::Run({"env", "ZV_REGISTRY=" + (ref / "registry.reg").string(),
                     (fs::path(ZV_BINARY_ROOT) / "bin/zvdemo").string(), ref.string()},
                    &built),
            0)
      << built;
  EXPECT_NE(Walk(built).find("site plans Harbour Mall: 2 plan(s)"), std::string::npos) << built;
  EXPECT_EQ(Walk(installed), Walk(built));
}

// The inside of one of the viewer's boxes, in screen pixels.
xt::Geometry Inside(const xt::Geometry& window, int left, int top, int width) {
  return {window.x + left / 15 + 4, window.y + top / 15 + 4, width / 15 - 8 - 16,
          1335 / 15 - 8 - 16};
}

TEST_F(InstalledTest, TheViewerLoadsTheDataFileOfThePrefix) {
  ASSERT_FALSE(xt::EnsureDisplay().empty()) << "no X server (install xvfb)";
  ASSERT_FALSE(fs::exists(Bin() / "winapi.dat"));
  xt::Child program({"env", "-u", "LD_LIBRARY_PATH", (Bin() / "fennick").string()});
  ASSERT_TRUE(program.started());
  const auto id = xt::FindWindow("Form1", 30);
  ASSERT_TRUE(id) << "the window \"Form1\" did not appear";
  const auto window = xt::WindowGeometry(*id);
  ASSERT_TRUE(window);
  const xt::Geometry names = Inside(*window, 120, 720, 1575);
  const xt::Geometry texts = Inside(*window, 1800, 720, 2775);

  // "Load" fills both boxes when the file is found (a message box says so
  // when it is not). A click that reaches a window not yet taking input is
  // lost on a busy machine, so an unanswered click is repeated now and then.
  const int x = (3120 + 1095 / 2) / 15, y = (2520 + 495 / 2) / 15;
  auto click = [&] {
    return xt::Run({"xdotool", "mousemove", "--window", *id, std::to_string(x), std::to_string(y),
                    "click", "1"});
  };
  ASSERT_EQ(click(), 0);
  const std::string shot = (scratch_ / "loaded.png").string();
  const auto start = std::chrono::steady_clock::now();
  auto next_click = start + std::chrono::seconds(5);
  bool shown = false;
  while (!shown && std::chrono::steady_clock::now() < start + std::chrono::seconds(30)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (std::chrono::steady_clock::now() >= next_click) {
      ASSERT_EQ(click(), 0);
      next_click += std::chrono::seconds(5);
    }
    ASSERT_TRUE(xt::Screenshot(shot));
    shown = xt::DistinctColours(shot, names) > 2 && xt::DistinctColours(shot, texts) > 2;
  }
  EXPECT_TRUE(shown) << "the installed viewer showed no list";
  EXPECT_FALSE(program.Wait(0)) << "the program ended";
}

}  // namespace
}  // namespace zv
