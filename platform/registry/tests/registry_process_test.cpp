// Several processes on one hive: what one process writes, another sees whole,
// and what two write at once both lands.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/registry/tests/processes.h"
#include "platform/registry/tests/temp_hive.h"

namespace zv::registry {
namespace {

using testing::HeldLock;
using testing::TempHive;

constexpr int kValues = 64;
constexpr std::size_t kPadding = 2000;

std::string Padding(int i) {
  return std::to_string(i) + std::string(kPadding, static_cast<char>('a' + i % 26));
}

// A large hive: one small Version value first, then big values after it, so a
// file cut short anywhere loses some of them.
LONG WriteLargeHive() {
  HKEY key = 0;
  LONG rc = RegCreateKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Big", &key);
  if (rc == ERROR_SUCCESS) rc = RegSetValue(key, "Version", 0u);
  for (int i = 0; i < kValues && rc == ERROR_SUCCESS; ++i) {
    rc = RegSetValue(key, "v" + std::to_string(i), Padding(i));
  }
  RegCloseKey(key);
  return rc;
}

// Runs `body` in a child process; the child's exit code is its result.
pid_t Spawn(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  return pid;
}

int ExitCodeOf(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A complete file: the header, every big value whole, the closing blank line.
bool IsComplete(const std::string& file, std::string* why) {
  if (!file.starts_with("REGEDIT4\n")) {
    *why = "no header";
    return false;
  }
  for (int i = 0; i < kValues; ++i) {
    const std::string line = "\"v" + std::to_string(i) + "\"=\"" + Padding(i) + "\"\n";
    if (file.find(line) == std::string::npos) {
      *why = "value " + std::to_string(i) + " missing in " + std::to_string(file.size()) + " bytes";
      return false;
    }
  }
  if (!file.ends_with("\n\n")) {
    *why = "no end";
    return false;
  }
  return true;
}

TEST(RegistryProcessTest, AReaderNeverSeesAHalfWrittenHive) {
  TempHive hive;
  ASSERT_EQ(WriteLargeHive(), ERROR_SUCCESS);
  constexpr std::uint32_t kVersions = 200;
  const pid_t writer = Spawn([] {
    HKEY key = 0;
    if (RegOpenKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Big", &key) != ERROR_SUCCESS) return 1;
    for (std::uint32_t n = 1; n <= kVersions; ++n) {
      if (RegSetValue(key, "Version", n) != ERROR_SUCCESS) return 2;
    }
    return 0;
  });
  ASSERT_GT(writer, 0);
  int status = 0;
  std::uint32_t last_version = 0;
  // Read while the writer writes (a bounded number of times), then once more
  // after it has finished.
  bool done = false;
  for (int reads = 0; !done; ++reads) {
    done = ::waitpid(writer, &status, reads < 100000 ? WNOHANG : 0) != 0;
    std::string why;
    ASSERT_TRUE(IsComplete(hive.Read(), &why)) << why;
    // Through the registry: each open loads one whole version.
    HKEY key = 0;
    ASSERT_EQ(RegOpenKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Big", &key), ERROR_SUCCESS);
    std::uint32_t version = 0;
    ASSERT_EQ(RegQueryValue(key, "Version", &version), ERROR_SUCCESS);
    EXPECT_GE(version, last_version);
    last_version = version;
    for (int i = 0; i < kValues; ++i) {
      std::string value;
      ASSERT_EQ(RegQueryValue(key, "v" + std::to_string(i), &value), ERROR_SUCCESS);
      ASSERT_EQ(value, Padding(i));
    }
    RegCloseKey(key);
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(last_version, kVersions);
}

TEST(RegistryProcessTest, WritersOfDifferentKeysBothLand) {
  TempHive hive;
  constexpr int kWriters = 4;
  constexpr int kKeys = 30;
  std::vector<pid_t> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.push_back(Spawn([w] {
      for (int k = 0; k < kKeys; ++k) {
        HKEY key = 0;
        const std::string name = "SOFTWARE\\W" + std::to_string(w) + "\\K" + std::to_string(k);
        if (RegCreateKey(HKEY_LOCAL_MACHINE, name, &key) != ERROR_SUCCESS) return 1;
        if (RegSetValue(key, "k", static_cast<std::uint32_t>(k)) != ERROR_SUCCESS) return 2;
        RegCloseKey(key);
      }
      return 0;
    }));
    ASSERT_GT(writers.back(), 0);
  }
  for (pid_t pid : writers) EXPECT_EQ(ExitCodeOf(pid), 0);
  for (int w = 0; w < kWriters; ++w) {
    for (int k = 0; k < kKeys; ++k) {
      HKEY key = 0;
      const std::string name = "SOFTWARE\\W" + std::to_string(w) + "\\K" + std::to_string(k);
      ASSERT_EQ(RegOpenKey(HKEY_LOCAL_MACHINE, name, &key), ERROR_SUCCESS) << name;
      std::uint32_t value = 99;
      EXPECT_EQ(RegQueryValue(key, "k", &value), ERROR_SUCCESS);
      EXPECT_EQ(value, static_cast<std::uint32_t>(k));
      RegCloseKey(key);
    }
  }
}

// What the notice receiver below heard, and where it writes to let a held
// lock go when it hears of a wait (-1: nowhere). The test's thread only.
std::vector<std::string> g_notices;
int g_release_fd = -1;

void HearNotice(const std::string& line) {
  g_notices.push_back(line);
  const char c = 'x';
  if (g_release_fd >= 0 && ::write(g_release_fd, &c, 1) != 1) g_release_fd = -1;
}

TEST(RegistryProcessTest, AHeldLockIsWaitedForWithANoticeThenRefusedNamingItsHolder) {
  TempHive hive;
  ASSERT_EQ(RegSetValue(HKEY_USERS, "Before", "1"), ERROR_SUCCESS);
  const std::string before = hive.Read();
  const std::string lock_file = hive.path() + ".lock";
  const Notice previous = RegSetNotice(HearNotice);
  ::setenv("ZV_REGISTRY_LOCK_WAIT", "0.2", 1);
  {
    HeldLock held(lock_file);
    ASSERT_TRUE(held.held());
    g_notices.clear();
    EXPECT_EQ(RegSetValue(HKEY_USERS, "During", "1"), ERROR_LOCK_VIOLATION);
    const std::string holder = "held by process " + std::to_string(held.pid());
    const std::string error = RegLastError();
    EXPECT_EQ(error.rfind(hive.path() + ": its lock " + lock_file + " is " + holder, 0), 0u)
        << error;
    EXPECT_NE(error.find("gave up after 0.2 s"), std::string::npos) << error;
    ASSERT_EQ(g_notices.size(), 1u);
    EXPECT_NE(g_notices[0].find(lock_file + " is " + holder), std::string::npos) << g_notices[0];
    EXPECT_EQ(hive.Read(), before);
  }
  // A holder that lets go while the write waits: the write lands.
  ::setenv("ZV_REGISTRY_LOCK_WAIT", "120", 1);
  {
    HeldLock held(lock_file);
    ASSERT_TRUE(held.held());
    g_notices.clear();
    g_release_fd = held.release_fd();
    EXPECT_EQ(RegSetValue(HKEY_USERS, "After", "1"), ERROR_SUCCESS);
    g_release_fd = -1;
    EXPECT_EQ(g_notices.size(), 1u);
  }
  EXPECT_NE(hive.Read().find("\"After\"=\"1\""), std::string::npos);
  // A lock no one else holds is taken without a word.
  g_notices.clear();
  EXPECT_EQ(RegSetValue(HKEY_USERS, "Free", "1"), ERROR_SUCCESS);
  EXPECT_TRUE(g_notices.empty());
  ::unsetenv("ZV_REGISTRY_LOCK_WAIT");
  RegSetNotice(previous);
}

}  // namespace
}  // namespace zv::registry
