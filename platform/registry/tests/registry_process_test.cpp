// Several processes on one hive: what one process writes, another sees whole,
// and what two write at once both lands.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/registry/tests/temp_hive.h"

namespace zv::registry {
namespace {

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

}  // namespace
}  // namespace zv::registry
