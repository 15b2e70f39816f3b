// zvdb init and zvdemo as an operator meets them when things go wrong: killed
// at any step of the set-up, on a disk that fills, on a path too long to use
// or with a hive that cannot be written. Each leaves either a whole set-up or
// nothing of its own, and the next init completes the set-up, after which the
// demo walks its pages.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/sqlserver/catalogue.h"
#include "platform/sqlserver/server.h"
#include "platform/sqlserver/tests/set_up_testing.h"
#include "tests/files.h"

namespace {

namespace fs = std::filesystem;
using namespace zv;

using zv::testing::Names;
using zv::testing::ReadAll;

// A program run as a child of the test, its output in files.
class Child {
 public:
  // Starts argv with standard input from /dev/null; a file-size limit makes
  // every write past it fail with EFBIG, as a full disk fails it.
  Child(const std::vector<std::string>& argv, const fs::path& out, const fs::path& err,
        std::optional<rlim_t> file_size_limit = std::nullopt) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      const int in = ::open("/dev/null", O_RDONLY);
      const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(in, 0);
      ::dup2(o, 1);
      ::dup2(e, 2);
      if (file_size_limit) {
        ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of killing
        const rlimit limit{*file_size_limit, *file_size_limit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
      }
      ::execv(args[0], args.data());
      ::_exit(127);
    }
  }
  ~Child() {
    if (!done_) Kill();
  }
  pid_t pid() const { return pid_; }
  // Whether it has ended; then its exit status is in status().
  bool Ended() {
    if (!done_ && ::waitpid(pid_, &status_, WNOHANG) == pid_) done_ = true;
    return done_;
  }
  void Kill() {
    ::kill(pid_, SIGKILL);
    Wait();
  }
  // Its exit status: -1 when a signal ended it or it ran past two minutes.
  int Wait() {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!Ended()) {
      if (std::chrono::steady_clock::now() > give_up) ::kill(pid_, SIGKILL);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }

 private:
  pid_t pid_ = -1;
  int status_ = 0;
  bool done_ = false;
};

class InterruptedTest : public ::testing::Test {
 protected:
  // The children inherit ZV_REGISTRY; the test reads the hive through it too.
  InterruptedTest()
      : folder_("zvdb_interrupted"),
        root_(folder_.path()),
        registry_("ZV_REGISTRY", Hive().string()) {}
  void SetUp() override {
    fs::create_directories(root_ / "hive");
    fs::create_directories(root_ / "log");
  }
  fs::path Hive() const { return root_ / "hive" / "registry.reg"; }
  std::string Log(const char* name) const { return ReadAll(root_ / "log" / name); }
  std::vector<std::string> Init(const fs::path& dir) const { return {ZVDB_PATH, "init", dir}; }
  std::vector<std::string> Demo(const fs::path& dir) const { return {ZVDEMO_PATH, dir}; }
  Child Start(const std::vector<std::string>& argv,
              std::optional<rlim_t> file_size_limit = std::nullopt) const {
    return Child(argv, root_ / "log" / "out", root_ / "log" / "err", file_size_limit);
  }
  int Run(const std::vector<std::string>& argv) const { return Start(argv).Wait(); }

  // Runs argv and kills it right after the change-th change it makes to the
  // folders watched (a file made, removed, renamed, or closed after writing);
  // answers false when it ended before that change.
  bool KillAtChange(const std::vector<std::string>& argv, int change,
                    const std::vector<fs::path>& watched) const {
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    for (const fs::path& folder : watched)
      ::inotify_add_watch(fd, folder.c_str(),
                          IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE);
    Child child = Start(argv);
    int seen = 0;
    alignas(inotify_event) char buffer[16384];
    bool killed = false;
    while (!killed) {
      pollfd p{fd, POLLIN, 0};
      ::poll(&p, 1, 5);
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      for (ssize_t at = 0; at < n && !killed;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        if (++seen == change) {
          child.Kill();
          killed = true;
        }
      }
      if (!killed && n <= 0 && child.Ended()) break;
    }
    child.Wait();
    ::close(fd);
    return killed;
  }

  // What a set-up of dir that was interrupted must leave: a whole set-up or
  // no catalogue; then init completes it (or finds it complete), leaving no
  // temporary, and the demo walks its pages there.
  void ExpectInitCompletes(const fs::path& dir) {
    const fs::path catalogue = dir / "zodezerided.db";
    const bool there = fs::exists(catalogue);
    if (there) {
      EXPECT_TRUE(sqlserver::testing::DefaultKeyLogsIn(dir))
          << "a catalogue in place without its key";
      EXPECT_EQ(Run(Init(dir)), 1);
      EXPECT_NE(Log("err").find("exists already"), std::string::npos) << Log("err");
    } else {
      EXPECT_EQ(Run(Init(dir)), 0) << Log("err");
    }
    EXPECT_EQ(Names(dir), std::set<std::string>{"zodezerided.db"});
    EXPECT_TRUE(sqlserver::testing::DefaultKeyLogsIn(dir));
    EXPECT_EQ(Run(Demo(dir)), 0) << Log("err");
    EXPECT_NE(Log("out").find("database   " + catalogue.string() + " (exists)\n"),
              std::string::npos)
        << Log("out");
    EXPECT_NE(Log("out").find("site plans Harbour Mall"), std::string::npos) << Log("out");
  }

  zv::testing::TemporaryFolder folder_;
  fs::path root_;
  zv::testing::ScopedEnv registry_;
};

// Killed right after each change it makes to the data folder or the hive's,
// and a few times between them (while the login's password is hashed, for
// one), init leaves a whole set-up or nothing that the next init does not
// clear away.
TEST_F(InterruptedTest, InitKilledAtAnyStepIsCompletedByTheNextInit) {
  int change = 1;
  for (;; ++change) {
    SCOPED_TRACE("killed at change " + std::to_string(change));
    const fs::path dir = root_ / ("data" + std::to_string(change));
    fs::create_directory(dir);
    if (!KillAtChange(Init(dir), change, {dir, root_ / "hive"})) break;
    ExpectInitCompletes(dir);
  }
  EXPECT_GT(change, 4) << "init made too few changes to be killed between them";
  for (const int ms : {1, 5, 15, 30, 60}) {
    SCOPED_TRACE("killed after " + std::to_string(ms) + " ms");
    const fs::path dir = root_ / ("late" + std::to_string(ms));
    fs::create_directory(dir);
    {
      Child child = Start(Init(dir));
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }  // killed, unless it ended
    ExpectInitCompletes(dir);
  }
}

// The demo sets its folder up as init does: killed at any change of its
// set-up, the next run completes it.
TEST_F(InterruptedTest, TheDemoKilledEarlyIsCompletedByItsNextRun) {
  for (int change = 1; change <= 12; ++change) {
    SCOPED_TRACE("killed at change " + std::to_string(change));
    const fs::path dir = root_ / ("demo" + std::to_string(change));
    fs::create_directory(dir);
    KillAtChange(Demo(dir), change, {dir, root_ / "hive"});
    EXPECT_EQ(Run(Demo(dir)), 0) << Log("err");
    EXPECT_NE(Log("out").find("site plans Harbour Mall"), std::string::npos) << Log("out");
    EXPECT_EQ(Names(dir), std::set<std::string>{"zodezerided.db"});
    EXPECT_TRUE(sqlserver::testing::DefaultKeyLogsIn(dir));
  }
}

// A disk that fills while init builds the catalogue: init says so, naming
// the catalogue and the system's reason, and leaves neither the folder it
// made nor a change to the hive; on a disk with room the next init completes.
TEST_F(InterruptedTest, InitOnAFullDiskLeavesNothingAndTheNextInitCompletes) {
  {
    using namespace registry;
    HKEY h = 0;
    ASSERT_EQ(RegCreateKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tavrin\\default", &h), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValue(h, "Server", "/srv/elsewhere"), ERROR_SUCCESS);
    RegCloseKey(h);
  }
  // (Smaller limits would leave no room for the message in its file.)
  for (const rlim_t limit : {rlim_t{4 << 10}, rlim_t{64 << 10}, rlim_t{512 << 10}}) {
    SCOPED_TRACE("files of at most " + std::to_string(limit) + " bytes");
    const std::string hive = ReadAll(Hive());
    const fs::path made = root_ / ("made" + std::to_string(limit));
    const fs::path dir = made / "data";
    EXPECT_EQ(Start(Init(dir), limit).Wait(), 1);
    const std::string err = Log("err");
    EXPECT_NE(err.find((dir / "zodezerided.db").string()), std::string::npos) << err;
    EXPECT_NE(err.find("File too large"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(made));
    EXPECT_EQ(ReadAll(Hive()), hive);
    ExpectInitCompletes(dir);
  }
}

// An init that fails before it has anything to show leaves no folder it
// made: not for a folder name too long to make, a path too long to open, or
// a hive that cannot be written.
TEST_F(InterruptedTest, AFailedInitLeavesNoFolderItMade) {
  std::ofstream(root_ / "plain-file") << "text";
  const struct Case {
    const char* what;
    fs::path dir;
    std::string hive;
    std::vector<std::string> said;
  } cases[] = {
      {"a folder name too long",
       root_ / "new/a" / std::string(300, 'x'),
       Hive(),
       {"File name too long"}},
      {"a path too long to open",
       root_ / "new" / std::string(200, 'a') / std::string(200, 'b') / std::string(150, 'c'),
       Hive(),
       {"zodezerided.db", "longer than"}},
      {"a hive under a plain file",
       root_ / "new/data",
       (root_ / "plain-file/registry.reg").string(),
       {"plain-file", "Not a directory"}},
      {"a hive that is a folder",
       root_ / "new/data",
       (root_ / "log").string(),
       {(root_ / "log").string(), "Is a directory"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::setenv("ZV_REGISTRY", c.hive.c_str(), 1);
    EXPECT_EQ(Run(Init(c.dir)), 1);
    ::setenv("ZV_REGISTRY", Hive().c_str(), 1);
    for (const std::string& part : c.said)
      EXPECT_NE(Log("err").find(part), std::string::npos) << Log("err");
    EXPECT_FALSE(fs::exists(root_ / "new"));
  }
}

// When the demo cannot register the business library it says why.
TEST_F(InterruptedTest, TheDemoSaysWhyItCouldNotRegisterTheLibrary) {
  const fs::path dir = root_ / "data";
  ASSERT_EQ(Run(Init(dir)), 0) << Log("err");
  // The hive still reads, but no write can take its lock.
  fs::remove(Hive().string() + ".lock");
  fs::create_directory(Hive().string() + ".lock");
  EXPECT_EQ(Run(Demo(dir)), 1);
  const std::string err = Log("err");
  const std::string said = "zvdemo: could not register ";
  ASSERT_EQ(err.rfind(said, 0), 0u) << err;
  const std::size_t why = err.find(": ", said.size());
  ASSERT_NE(why, std::string::npos) << err;
  EXPECT_GT(err.size(), why + 3) << err;
}

}  // namespace
