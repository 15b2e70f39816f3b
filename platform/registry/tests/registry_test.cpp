/*
 * Runs the registry calls against real hive files in temporary places and checks result codes, the
 * bytes on disk and the number of file operations. The fixture puts a counting layer between the
 * registry and the disk, and reinstalling that layer empties the registry's cache, which is how a
 * test tells what reached the file from what was merely remembered. Where a setting lasts for the
 * process, the calls run in a child whose exit number says which step failed. The hive's place
 * comes from the environment, so tests that point ZV_REGISTRY elsewhere within a loop set it back
 * before they use their own hive again.
 */
#include "platform/registry/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/registry/hive_files.h"
#include "platform/registry/tests/processes.h"
#include "platform/registry/tests/temp_hive.h"

namespace zv::registry {
namespace {

using testing::InChild;
using testing::TempHive;

// Every kind of write, each on a key of its own, so that each has work to do.
const std::vector<std::pair<const char*, std::function<LONG()>>>& EveryWrite() {
  // The entries hold for a hive like kWritable: "Old" and "Gone" must be there to be deleted, and
  // "New" and "Set" must be absent, since a write that changes nothing would not reach the file
  // and so could not fail.
  static const std::vector<std::pair<const char*, std::function<LONG()>>> writes = {
      {"RegCreateKey",
       [] {
         HKEY key = 0;
         // The code is kept before the handle is closed, so the result of the close cannot hide
         // it. After a failed create the handle is 0, and closing that merely returns
         // ERROR_INVALID_HANDLE.
         const LONG rc = RegCreateKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\New", &key);
         RegCloseKey(key);
         return rc;
       }},
      {"RegSetValue", [] { return RegSetValue(HKEY_LOCAL_MACHINE, "Set", "1"); }},
      {"RegSetValue of a number", [] { return RegSetValue(HKEY_USERS, "Set", 1u); }},
      {"RegDeleteValue", [] { return RegDeleteValue(HKEY_CURRENT_USER, "Old"); }},
      {"RegDeleteKey", [] { return RegDeleteKey(HKEY_CURRENT_USER, "Gone"); }},
      {"RegProtectHive", [] { return RegProtectHive(); }},
  };
  return writes;
}

// A hive that every write in EveryWrite() would change.
constexpr const char* kWritable =
    "[HKEY_CURRENT_USER]\n\"Old\"=\"1\"\n\n[HKEY_CURRENT_USER\\Gone]\n\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrin\\default]\n\"Server\"=\"db\"\n";

// Counts the file operations the registry makes, and can make them fail.
class CountingFiles : public HiveFilesWrapper {
 public:
  // Forwards to the default file operations, so counted calls still reach the disk unless a flag
  // stops them.
  CountingFiles() : HiveFilesWrapper(HiveFiles::Default()) {}

  bool Stat(const std::string& path, FileId* id) override {
    ++stats;
    return HiveFilesWrapper::Stat(path, id);
  }
  bool ReadFile(const std::string& path, std::string* contents, FileId* id) override {
    ++reads;
    // The count goes up before the flag is looked at, so a failed attempt counts too. With the
    // flag set, the && stops short of the real read and leaves contents and id alone.
    return !fail_reads && HiveFilesWrapper::ReadFile(path, contents, id);
  }
  bool ReplaceFile(const std::string& path, const std::string& contents, bool owner_only,
                   FileId* id) override {
    ++writes;
    // With the flag set the real replace is not reached, so the hive on disk stays as it was and
    // the system gives no reason for the failure.
    return !fail_writes && HiveFilesWrapper::ReplaceFile(path, contents, owner_only, id);
  }

  // Atomic because ThreadsShareHandlesAndTheHive brings four threads through these methods at
  // once. The two flags are plain bools, which holds as long as they are set while no other thread
  // is using the registry.
  std::atomic<int> stats = 0;
  std::atomic<int> reads = 0;
  std::atomic<int> writes = 0;
  bool fail_reads = false;
  bool fail_writes = false;
};

class RegistryTest : public ::testing::Test {
 protected:
  // Members are built before this body runs, so the temporary hive is in place and files_ is
  // complete when the registry gets its address.
  RegistryTest() { SetHiveFilesForTesting(&files_); }
  // The body of a destructor runs before the members go, so the registry lets go of files_ while
  // it still exists.
  ~RegistryTest() override { SetHiveFilesForTesting(nullptr); }

  // Opens or creates a key below HKEY_LOCAL_MACHINE; fails the test otherwise.
  HKEY Create(const std::string& subkey) {
    HKEY key = 0;
    // ASSERT_EQ needs a function returning void, so this records the failure and goes on. The
    // caller then holds handle 0, on which later calls return ERROR_INVALID_HANDLE.
    EXPECT_EQ(RegCreateKey(HKEY_LOCAL_MACHINE, subkey, &key), ERROR_SUCCESS) << subkey;
    return key;
  }

  // Also reads numbers, which come back as decimal text: a dword of 10 gives "10". When the query
  // fails the test is marked failed.
  std::string Query(HKEY key, const std::string& name) {
    std::string value;
    EXPECT_EQ(RegQueryValue(key, name, &value), ERROR_SUCCESS) << name;
    return value;
  }

  // Forgets the cached hive, so the next read comes from the file.
  void DropCache() { SetHiveFilesForTesting(&files_); }

  // Declared before files_, so it is built first and destroyed last.
  TempHive hive_;
  CountingFiles files_;
};

TEST_F(RegistryTest, ValuesSurviveTheFile) {
  // Chosen for what the text format has to escape or could mistake: quotes, backslashes at the end
  // of a value, both kinds of line end, bytes beyond ASCII, an empty value, and a value that looks
  // like a comment and a section.
  const std::vector<std::pair<std::string, std::string>> values = {
      {"", "the default"},
      {"Quotes", "say \"hi\" and \"\""},
      {"Backslashes", "C:\\dir\\ and \\\\server\\"},
      {"Lines", "one\ntwo\r\nthree\r"},
      {"Unicode",
       "Gr\xC3\xBC\xC3\x9F"
       "e \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"Empty", ""},
      {"Name with \"quotes\" and \\", "v"},
      {"Semicolon", ";[not a section]"},
  };
  HKEY key = Create("SOFTWARE\\Tavrin\\default");
  for (const auto& [name, value] : values) {
    ASSERT_EQ(RegSetValue(key, name, value), ERROR_SUCCESS) << name;
  }
  ASSERT_EQ(RegSetValue(key, "Count", 10u), ERROR_SUCCESS);
  // Without this the reads below would be answered from memory and say nothing about the parser.
  // The open handle outlives the cache, so key is still good.
  DropCache();
  for (const auto& [name, value] : values) EXPECT_EQ(Query(key, name), value) << name;
  std::uint32_t count = 0;
  EXPECT_EQ(RegQueryValue(key, "Count", &count), ERROR_SUCCESS);
  EXPECT_EQ(count, 10u);
  // The same stored number answers both overloads: 10 as a number and "10" as text.
  EXPECT_EQ(Query(key, "Count"), "10");

  const std::string file = hive_.Read();
  EXPECT_TRUE(file.starts_with("REGEDIT4\n\n")) << file;
  // The value with the empty name is the key's default and is written as @ without quotes.
  EXPECT_NE(file.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrin\\default]\n@=\"the default\"\n"),
            std::string::npos)
      << file;
  EXPECT_NE(file.find("\"Lines\"=\"one\\ntwo\\r\\nthree\\r\"\n"), std::string::npos) << file;
  // Numbers are written as eight lower-case hex digits, so 10 becomes 0000000a.
  EXPECT_NE(file.find("\"Count\"=dword:0000000a\n"), std::string::npos) << file;
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(RegistryTest, MissingThingsAreResultCodes) {
  // Starts as something other than 0, so the check below proves that a failed open clears the
  // handle.
  HKEY key = 12345;
  EXPECT_EQ(RegOpenKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tavrin\\nosuch", &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, 0u);
  // The way connection lookups use it: the failed open's handle is closed anyway.
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  std::string text = "untouched";
  EXPECT_EQ(RegQueryValue(key, "x", &text), ERROR_INVALID_HANDLE);
  // A failed query leaves the caller's variable as it was, so a default put there beforehand
  // survives.
  EXPECT_EQ(text, "untouched");
  // A root is open even with no hive file at all; only the value is missing.
  EXPECT_EQ(RegQueryValue(HKEY_LOCAL_MACHINE, "x", &text), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(std::filesystem::exists(hive_.path())) << "reading never writes";

  key = Create("SOFTWARE\\Tavrin\\default");
  EXPECT_EQ(RegQueryValue(key, "nosuch", &text), ERROR_FILE_NOT_FOUND);
  // A null output asks just whether the value exists. The cast is needed to choose between the
  // string and number overloads.
  EXPECT_EQ(RegQueryValue(key, "nosuch", static_cast<std::string*>(nullptr)), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteValue(key, "nosuch"), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(RegSetValue(key, "Text", "12"), ERROR_SUCCESS);
  std::uint32_t number = 7;
  // Text made of digits is not turned into a number, although a number can be read as text.
  EXPECT_EQ(RegQueryValue(key, "Text", &number), ERROR_UNSUPPORTED_TYPE);
  EXPECT_EQ(number, 7u);
  EXPECT_EQ(RegQueryValue(key, "Text", static_cast<std::string*>(nullptr)), ERROR_SUCCESS);
  EXPECT_EQ(RegOpenKey(HKEY_LOCAL_MACHINE, "x", nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegOpenKey(HKEY_LOCAL_MACHINE, "bad\nname", &key), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegCreateKey(HKEY_LOCAL_MACHINE, "bad\rname", &key), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\nosuch"), ERROR_FILE_NOT_FOUND);
  // An empty subkey means the key itself, and a root cannot be deleted.
  EXPECT_EQ(RegDeleteKey(HKEY_LOCAL_MACHINE, ""), ERROR_ACCESS_DENIED);
}

TEST_F(RegistryTest, HandlesCloseOnce) {
  HKEY key = Create("SOFTWARE\\Tavrin");
  HKEY same = 0;
  // Opening an empty subkey gives a second handle on the same key, with a life of its own.
  ASSERT_EQ(RegOpenKey(key, "", &same), ERROR_SUCCESS);
  EXPECT_NE(same, key);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegSetValue(key, "x", "y"), ERROR_INVALID_HANDLE);
  // same held an open handle until here; the failed open overwrites it with 0.
  EXPECT_EQ(RegOpenKey(key, "x", &same), ERROR_INVALID_HANDLE) << "a closed parent";
  EXPECT_EQ(same, 0u);
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
  // Closing a root succeeds and does nothing, so callers need not tell roots from opened keys.
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS) << "the roots are always open";
  EXPECT_EQ(RegCloseKey(0), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(0xdeadbeef), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, ReadsAFileEditedByHand) {
  // Has what an editor may leave behind: CRLF line ends, a comment, and a line that cannot be
  // read. In the Broken line the quote closes after the equals sign, so no = follows the name.
  hive_.Write(
      "REGEDIT4\r\n\r\n"
      "; connection strings, one key each\r\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrin\\default]\r\n"
      "@=\"Provider=SQLOLEDB;Data Source=db\"\r\n"
      "\"Broken=\"no\r\n"
      "\r\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrin\\reports]\r\n"
      "\"Timeout\"=dword:0000001e\r\n");
  HKEY key = 0;
  ASSERT_EQ(RegOpenKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tavrin\\default", &key), ERROR_SUCCESS);
  EXPECT_EQ(Query(key, ""), "Provider=SQLOLEDB;Data Source=db");
  // The unreadable line gives no value, and the good line before it and the section after it are
  // still read.
  EXPECT_EQ(RegQueryValue(key, "Broken", static_cast<std::string*>(nullptr)), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
  ASSERT_EQ(RegOpenKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tavrin\\reports", &key), ERROR_SUCCESS);
  // The dword is hexadecimal: 0000001e is 30.
  EXPECT_EQ(Query(key, "Timeout"), "30");
  // A write keeps everything that could be read.
  ASSERT_EQ(RegSetValue(key, "Added", "1"), ERROR_SUCCESS);
  RegCloseKey(key);
  DropCache();
  ASSERT_EQ(RegOpenKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tavrin\\default", &key), ERROR_SUCCESS);
  EXPECT_EQ(Query(key, ""), "Provider=SQLOLEDB;Data Source=db");
  RegCloseKey(key);
}

TEST_F(RegistryTest, NamesIgnoreCaseAndKeepTheirFirstSpelling) {
  HKEY key = Create("Software\\Tavrin\\Default");
  ASSERT_EQ(RegSetValue(key, "ConnString", "a"), ERROR_SUCCESS);
  HKEY other = 0;
  // Forward slashes serve as separators, and doubled or trailing ones are dropped, so this is the
  // key created above.
  ASSERT_EQ(RegOpenKey(HKEY_LOCAL_MACHINE, "SOFTWARE/TAVRIN//default/", &other), ERROR_SUCCESS);
  EXPECT_EQ(Query(other, "CONNSTRING"), "a");
  // Changes the existing value instead of adding a second one that differs in case; the
  // enumeration below finds one name, in its first spelling.
  ASSERT_EQ(RegSetValue(other, "connstring", "b"), ERROR_SUCCESS);
  // The parents exist already, so Sub alone is new, and its section is written with the spelling
  // the parents were created with.
  HKEY again = Create("SOFTWARE\\tavrin\\DEFAULT\\Sub");
  std::vector<std::string> names;
  ASSERT_EQ(RegEnumValues(key, &names), ERROR_SUCCESS);
  EXPECT_EQ(names, std::vector<std::string>{"ConnString"});
  EXPECT_EQ(Query(key, "ConnString"), "b");
  const std::string file = hive_.Read();
  EXPECT_NE(file.find("[HKEY_LOCAL_MACHINE\\Software\\Tavrin\\Default\\Sub]"), std::string::npos)
      << file;
  EXPECT_EQ(file.find("DEFAULT"), std::string::npos) << file;
  for (HKEY k : {key, other, again}) RegCloseKey(k);
}

TEST_F(RegistryTest, EnumeratesInTheFilesOrder) {
  // The first round creates A as well, as a parent on the way to A\zeta.
  for (const char* name : {"zeta", "alpha", "Mid"}) RegCloseKey(Create(std::string("A\\") + name));
  // Lies two levels below A, so it must not show up when A's own children are listed.
  RegCloseKey(Create("A\\alpha\\deeper"));
  HKEY key = Create("A");
  for (const char* name : {"b", "a", "C"}) ASSERT_EQ(RegSetValue(key, name, 1u), ERROR_SUCCESS);
  std::vector<std::string> names;
  ASSERT_EQ(RegEnumKeys(key, &names), ERROR_SUCCESS);
  EXPECT_EQ(names, (std::vector<std::string>{"zeta", "alpha", "Mid"}));
  // The vector still holds three key names here. The call replaces them; appending would give six.
  ASSERT_EQ(RegEnumValues(key, &names), ERROR_SUCCESS);
  EXPECT_EQ(names, (std::vector<std::string>{"b", "a", "C"}));
  ASSERT_EQ(RegEnumKeys(HKEY_LOCAL_MACHINE, &names), ERROR_SUCCESS);
  EXPECT_EQ(names, std::vector<std::string>{"A"});
  ASSERT_EQ(RegEnumKeys(HKEY_USERS, &names), ERROR_SUCCESS);
  // A key without children succeeds with an empty list, and clears what the vector held.
  EXPECT_TRUE(names.empty());
  RegCloseKey(key);
}

TEST_F(RegistryTest, DeleteKeyTakesEverythingBelow) {
  HKEY deep = Create("SOFTWARE\\Tavrin\\old\\deeper\\deepest");
  // Shares its first letters with "old", so a delete that compared bare prefixes would take it
  // too.
  HKEY keep = Create("SOFTWARE\\Tavrin\\older");
  ASSERT_EQ(RegSetValue(deep, "v", "1"), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValue(keep, "v", "2"), ERROR_SUCCESS);
  HKEY tavrin = 0;
  ASSERT_EQ(RegOpenKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tavrin", &tavrin), ERROR_SUCCESS);
  // Deletes by a name in another case, and takes two levels of keys below it along.
  ASSERT_EQ(RegDeleteKey(tavrin, "OLD"), ERROR_SUCCESS);
  HKEY gone = 0;
  EXPECT_EQ(RegOpenKey(tavrin, "old\\deeper", &gone), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKey(tavrin, "old", &gone), ERROR_FILE_NOT_FOUND);
  // The handle on a deleted key is still a handle, on nothing.
  std::string value;
  // A deleted key is told apart from a closed handle: this returns ERROR_KEY_DELETED, not
  // ERROR_INVALID_HANDLE, and the handle must still be closed.
  EXPECT_EQ(RegQueryValue(deep, "v", &value), ERROR_KEY_DELETED);
  EXPECT_EQ(RegSetValue(deep, "v", "3"), ERROR_KEY_DELETED);
  EXPECT_EQ(RegCreateKey(deep, "child", &gone), ERROR_KEY_DELETED);
  EXPECT_EQ(RegCloseKey(deep), ERROR_SUCCESS);
  EXPECT_EQ(Query(keep, "v"), "2");
  std::vector<std::string> names;
  ASSERT_EQ(RegEnumKeys(tavrin, &names), ERROR_SUCCESS);
  EXPECT_EQ(names, std::vector<std::string>{"older"});
  // The backslash keeps "older" from matching, so this finds just sections below the deleted key.
  EXPECT_EQ(hive_.Read().find("old\\"), std::string::npos);
  for (HKEY k : {keep, tavrin}) RegCloseKey(k);
}

TEST_F(RegistryTest, UnchangedFileIsNotReadAgain) {
  HKEY key = Create("SOFTWARE\\Tavrin\\default");
  ASSERT_EQ(RegSetValue(key, "", "one"), ERROR_SUCCESS);
  RegCloseKey(key);
  // Reset after the set-up, so that the counts cover the loop alone.
  files_.reads = 0;
  files_.stats = 0;
  constexpr int kLookups = 1000;
  for (int i = 0; i < kLookups; ++i) {
    HKEY k = 0;
    ASSERT_EQ(RegOpenKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tavrin\\default", &k), ERROR_SUCCESS);
    ASSERT_EQ(Query(k, ""), "one");
    ASSERT_EQ(RegCloseKey(k), ERROR_SUCCESS);
  }
  EXPECT_EQ(files_.reads, 0);
  // Each round opens, queries and closes, yet may look at the file once; checking it on the query
  // as well would give 2000.
  EXPECT_LE(files_.stats, kLookups) << "one stat per open at most";

  // An edit made by someone else is seen at the next open, read once.
  std::string text = hive_.Read();
  // The new text is as long as the old, five characters with its quotes, so the file's size does
  // not give the edit away.
  text.replace(text.find("\"one\""), 5, "\"two\"");
  hive_.Write(text);
  for (int i = 0; i < 3; ++i) {
    HKEY k = 0;
    ASSERT_EQ(RegOpenKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tavrin\\default", &k), ERROR_SUCCESS);
    EXPECT_EQ(Query(k, ""), "two");
    RegCloseKey(k);
  }
  // Three opens, one read: the first open notices the edit and the other two are answered from
  // memory.
  EXPECT_EQ(files_.reads, 1);
}

// The hive's version stands while reads would answer the same, and moves
// with every change a read could see: a write here, an edit elsewhere,
// another hive.
TEST_F(RegistryTest, TheHiveVersionMovesWithWhatReadsAnswer) {
  HKEY key = Create("SOFTWARE\\Tavrin\\default");
  ASSERT_EQ(RegSetValue(key, "", "one"), ERROR_SUCCESS);
  const std::uint64_t first = RegHiveVersion();
  // A plain read must not move the version, or whoever compares versions would discard good
  // results.
  EXPECT_EQ(Query(key, ""), "one");
  EXPECT_EQ(RegHiveVersion(), first);
  files_.reads = 0;
  ASSERT_EQ(RegSetValue(key, "", "two"), ERROR_SUCCESS);
  const std::uint64_t written = RegHiveVersion();
  EXPECT_NE(written, first);
  EXPECT_EQ(RegHiveVersion(), written);

  std::string text = hive_.Read();
  text.replace(text.find("\"two\""), 5, "\"six\"");
  hive_.Write(text);
  // Asking for the version is enough to notice an edit made on disk; no key has to be opened
  // first.
  const std::uint64_t edited = RegHiveVersion();
  EXPECT_NE(edited, written);
  EXPECT_EQ(files_.reads, 1) << "the edit is read once";
  RegCloseKey(key);

  {
    // Building a second TempHive makes it the current hive, and the end of this block brings the
    // first one back.
    TempHive other;
    EXPECT_NE(RegHiveVersion(), edited);
  }
  // The contents are the same as when edited was taken, yet the version is new. Equal versions
  // mean equal answers; different ones do not prove that anything changed.
  EXPECT_NE(RegHiveVersion(), edited) << "back on the first hive, read anew";
}

TEST_F(RegistryTest, WritesOnlyWhatChanges) {
  HKEY key = Create("SOFTWARE\\Tavrin\\default");
  ASSERT_EQ(RegSetValue(key, "v", "same"), ERROR_SUCCESS);
  files_.writes = 0;
  // Creating a key that exists just opens it, so nothing is written.
  RegCloseKey(Create("SOFTWARE\\Tavrin\\default"));
  // The name differs in case and the data is equal, which is no change either.
  ASSERT_EQ(RegSetValue(key, "V", "same"), ERROR_SUCCESS);
  EXPECT_EQ(files_.writes, 0);
  ASSERT_EQ(RegSetValue(key, "v", 5u), ERROR_SUCCESS) << "a new type is a change";
  EXPECT_EQ(files_.writes, 1);
  RegCloseKey(key);
}

TEST_F(RegistryTest, AFailedWriteLeavesTheOldHive) {
  HKEY key = Create("SOFTWARE\\Tavrin\\default");
  ASSERT_EQ(RegSetValue(key, "v", "old"), ERROR_SUCCESS);
  const std::string before = hive_.Read();
  files_.fail_writes = true;
  EXPECT_EQ(RegSetValue(key, "v", "new"), ERROR_WRITE_FAULT);
  // Starts as 1 to show that a failed create sets the handle to 0.
  HKEY created = 1;
  EXPECT_EQ(RegCreateKey(key, "child", &created), ERROR_WRITE_FAULT);
  EXPECT_EQ(created, 0u);
  files_.fail_writes = false;
  EXPECT_EQ(hive_.Read(), before);
  // The change must not stay in memory after the write fails, or reads would answer what the file
  // does not hold.
  EXPECT_EQ(Query(key, "v"), "old") << "the cache does not keep the failed change";
  HKEY child = 0;
  EXPECT_EQ(RegOpenKey(key, "child", &child), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(std::filesystem::exists(hive_.path() + ".tmp"), false);
  RegCloseKey(key);
}

TEST_F(RegistryTest, AHiveThatCannotBeReadIsNeverOverwritten) {
  HKEY key = Create("SOFTWARE\\Tavrin\\default");
  ASSERT_EQ(RegSetValue(key, "v", "kept"), ERROR_SUCCESS);
  // Edits the file behind the registry's back, so its cached copy is out of date and the next call
  // has to read again. The line is appended, so it falls in the last section, the default key.
  hive_.Write(hive_.Read() + "\"w\"=\"edited\"\n");
  files_.fail_reads = true;
  // A write starts from what the file holds now. Going on without being able to read it would
  // replace the edit with older contents.
  EXPECT_EQ(RegSetValue(HKEY_LOCAL_MACHINE, "x", "y"), ERROR_ACCESS_DENIED);
  std::string value;
  // While the file cannot be read, a query on a root reports a missing value and not the read
  // failure.
  EXPECT_EQ(RegQueryValue(HKEY_LOCAL_MACHINE, "x", &value), ERROR_FILE_NOT_FOUND);
  files_.fail_reads = false;
  EXPECT_NE(hive_.Read().find("\"w\"=\"edited\""), std::string::npos);
  HKEY again = 0;
  ASSERT_EQ(RegOpenKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tavrin\\default", &again), ERROR_SUCCESS);
  EXPECT_EQ(Query(again, "v"), "kept");
  EXPECT_EQ(Query(again, "w"), "edited");
  for (HKEY k : {key, again}) RegCloseKey(k);
}

TEST_F(RegistryTest, ValuesOnARoot) {
  ASSERT_EQ(RegSetValue(HKEY_CURRENT_USER, "Theme", "dark"), ERROR_SUCCESS);
  EXPECT_EQ(Query(HKEY_CURRENT_USER, "theme"), "dark");
  // A root's own values stand in a section named by the root alone.
  EXPECT_NE(hive_.Read().find("[HKEY_CURRENT_USER]\n\"Theme\"=\"dark\"\n"), std::string::npos);
  EXPECT_EQ(RegDeleteValue(HKEY_CURRENT_USER, "Theme"), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValue(HKEY_CURRENT_USER, "Theme", static_cast<std::string*>(nullptr)),
            ERROR_FILE_NOT_FOUND);
}

// The hive's mode after a write, for each way the file may have stood before.
TEST_F(RegistryTest, ProtectedHiveIsOwnerOnly) {
  struct Case {
    const char* what;
    int existing_mode;  // -1: no hive yet
    bool protect;
    int expected_mode;
  };
  const Case cases[] = {
      {"a new hive follows the umask", -1, false, 0644},
      {"a new protected hive", -1, true, 0600},
      {"an existing hive keeps its mode", 0640, false, 0640},
      {"an owner-only hive stays so", 0600, false, 0600},
      {"protecting narrows an existing hive", 0644, true, 0600},
  };
  // Fixes the mode a new file gets, whatever the shell's umask is: 0666 without the bits of 022 is
  // 0644, which the first case expects.
  const mode_t old_umask = ::umask(022);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempHive hive;  // a fresh path: protection is per hive
    DropCache();
    if (c.existing_mode >= 0) {
      // The value written here is looked for at the end, to show that changing the mode by way of
      // a new file loses nothing.
      hive.Write("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrin\\default]\n\"pwd\"=\"x\"\n");
      // Set explicitly, because the mode of the file just written depends on how it was made.
      ASSERT_EQ(::chmod(hive.path().c_str(), static_cast<mode_t>(c.existing_mode)), 0);
    }
    if (c.protect) {
      ASSERT_EQ(RegProtectHive(), ERROR_SUCCESS);
      // With a hive in place protection narrows it straight away. Without one there is no file to
      // check yet, and the mode shows after the write below.
      if (c.existing_mode >= 0) {
        EXPECT_EQ(hive.Mode(), c.expected_mode) << "at once";
      }
    }
    // An ordinary write after the protection must not bring the wider mode back.
    ASSERT_EQ(RegSetValue(HKEY_LOCAL_MACHINE, "Written", "1"), ERROR_SUCCESS);
    EXPECT_EQ(hive.Mode(), c.expected_mode);
    if (c.existing_mode >= 0) {
      EXPECT_NE(hive.Read().find("\"pwd\"=\"x\""), std::string::npos);
    }
  }
  ::umask(old_umask);
}

TEST_F(RegistryTest, ThreadsShareHandlesAndTheHive) {
  constexpr int kThreads = 4;
  constexpr int kWrites = 25;
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kWrites; ++i) {
        HKEY key = 0;
        const std::string name = "SOFTWARE\\T" + std::to_string(t);
        // A failure here ends the thread quietly; the count of values at the end shows it, as
        // fewer than 25 names.
        if (RegCreateKey(HKEY_LOCAL_MACHINE, name, &key) != ERROR_SUCCESS) return;
        RegSetValue(key, "v" + std::to_string(i), static_cast<std::uint32_t>(i));
        std::uint32_t back = 0;
        RegQueryValue(key, "v" + std::to_string(i), &back);
        // The key is this thread's own, so no other thread can change the value between the set
        // and the query.
        EXPECT_EQ(back, static_cast<std::uint32_t>(i));
        RegCloseKey(key);
      }
    });
  }
  for (auto& t : threads) t.join();
  // The totals must come from the file. If two threads had written from the same older copy, one
  // would have lost the other's values there.
  DropCache();
  for (int t = 0; t < kThreads; ++t) {
    HKEY key = 0;
    ASSERT_EQ(RegOpenKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\T" + std::to_string(t), &key),
              ERROR_SUCCESS);
    std::vector<std::string> names;
    ASSERT_EQ(RegEnumValues(key, &names), ERROR_SUCCESS);
    // The 25 names v0 to v24 are all distinct, so one lost write shows as a lower count.
    EXPECT_EQ(names.size(), static_cast<std::size_t>(kWrites));
    RegCloseKey(key);
  }
}

TEST(HivePathTest, FollowsTheEnvironment) {
  // A null pointer stands for a variable that is not set, "" for one set to nothing. The cases
  // show an empty ZV_REGISTRY passed over like an unset one, and a relative XDG_CONFIG_HOME passed
  // over in favour of HOME.
  struct Case {
    const char* zv_registry;
    const char* xdg_config_home;
    const char* home;
    const char* expected;
  };
  const Case cases[] = {
      {"/a/hive.reg", "/x", "/h", "/a/hive.reg"},
      {"", "/x", "/h", "/x/zv/registry.reg"},
      {nullptr, "/x", "/h", "/x/zv/registry.reg"},
      {nullptr, "relative", "/h", "/h/.config/zv/registry.reg"},
      {nullptr, nullptr, "/h", "/h/.config/zv/registry.reg"},
  };
  // Copies the text, because the pointer from getenv may no longer hold once setenv changes the
  // variable. An unset variable is kept apart from an empty one.
  auto saved = [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    return v ? std::optional<std::string>(v) : std::nullopt;
  };
  // The same order is used for before and for values below; the index ties the three together.
  const char* names[] = {"ZV_REGISTRY", "XDG_CONFIG_HOME", "HOME"};
  std::optional<std::string> before[3];
  for (int i = 0; i < 3; ++i) before[i] = saved(names[i]);
  for (const Case& c : cases) {
    const char* values[] = {c.zv_registry, c.xdg_config_home, c.home};
    for (int i = 0; i < 3; ++i) {
      values[i] ? ::setenv(names[i], values[i], 1) : ::unsetenv(names[i]);
    }
    EXPECT_EQ(HivePath(), c.expected);
  }
  // Puts the process's environment back, since other tests and the temporary hives depend on it.
  for (int i = 0; i < 3; ++i) {
    before[i] ? ::setenv(names[i], before[i]->c_str(), 1) : ::unsetenv(names[i]);
  }
}

// The hand edit that once lost a password: a value left without its closing
// quote. Another program's write keeps the line as it stands.
TEST_F(RegistryTest, AWriteKeepsTheLinesItCannotRead) {
  hive_.Write(
      "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrin\\default]\n\"Server\"=\"/srv/db\"\n"
      "\"Password\"=\"s3cret\n\"Timeout\"=dword:0000001e\n");
  // Writes under another root, yet the whole file is rewritten, so the unreadable line has to be
  // carried along.
  ASSERT_EQ(RegSetValue(HKEY_CLASSES_ROOT, "Added", "1"), ERROR_SUCCESS);
  HKEY key = 0;
  ASSERT_EQ(RegCreateKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tavrin\\default", &key), ERROR_SUCCESS);
  // Changes the value right below the unreadable line, in the same section.
  ASSERT_EQ(RegSetValue(key, "Timeout", 60u), ERROR_SUCCESS);
  const std::string file = hive_.Read();
  // The line breaks on both sides show that the whole line is kept, with no quote added or lost.
  EXPECT_NE(file.find("\n\"Password\"=\"s3cret\n"), std::string::npos) << file;
  DropCache();
  EXPECT_EQ(Query(key, "Server"), "/srv/db");
  EXPECT_EQ(Query(key, "Timeout"), "60");
  // The line is kept in the file but is no value: a query finds nothing instead of a guess at the
  // text.
  EXPECT_EQ(RegQueryValue(key, "Password", static_cast<std::string*>(nullptr)),
            ERROR_FILE_NOT_FOUND);
  // Mended by hand, the value is read again.
  std::string mended = hive_.Read();
  // Replaces seven characters, the six of the word and the line break, and puts the missing quote
  // between them.
  mended.replace(mended.find("s3cret\n"), 7, "s3cret\"\n");
  hive_.Write(mended);
  DropCache();
  EXPECT_EQ(Query(key, "Password"), "s3cret");
  RegCloseKey(key);
}

// A file that is not a registry, or holds a key beyond the bounds: every write
// is refused and leaves it byte for byte; the error names the file and the
// line; reads answer what they can.
TEST_F(RegistryTest, AFileThatMustNotBeWrittenOverIsLeftAsItIs) {
  // Gives a root followed by that many levels; the root is not counted, so 513 is the first depth
  // past the bound of 512.
  auto deep = [](int levels) {
    std::string path = "HKEY_LOCAL_MACHINE";
    for (int i = 0; i < levels; ++i) path += "\\a";
    return path;
  };
  struct Case {
    const char* what;
    std::string file;
    const char* line;   // how the error names the line
    const char* shown;  // the start of the line's text in the error
  };
  const Case cases[] = {
      {"no header", std::string(kWritable), "line 1: no REGEDIT4 header", "[HKEY_CURRENT_USER]"},
      {"another file", std::string("#!/bin/sh\necho hi\n") + kWritable,
       "line 1: no REGEDIT4 header", "#!/bin/sh"},
      {"a key deeper than 512 levels",
       std::string("REGEDIT4\n\n") + kWritable + "\n[" + deep(513) + "]\n\"v\"=\"1\"\n",
       "line 11: a key deeper than 512 levels", "[HKEY_LOCAL_MACHINE\\a\\a"},
      {"a key of 20,000 levels",
       std::string("REGEDIT4\n\n") + kWritable + "\n[" + deep(20000) + "]\n",
       "line 11: a key deeper than 512 levels", "[HKEY_LOCAL_MACHINE\\a\\a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hive_.Write(c.file);
    for (const auto& [name, write] : EveryWrite()) {
      SCOPED_TRACE(name);
      EXPECT_EQ(write(), ERROR_BADDB);
      const std::string error = RegLastError();
      // Searching backwards from position 0 can match only at the start, so this tests for a
      // prefix. The rest of the message is left open.
      EXPECT_EQ(error.rfind(hive_.path() + " " + c.line + ": " + c.shown, 0), 0u) << error;
      // Checked after each write, which also means the next one finds the same hive and still has
      // something to change.
      EXPECT_EQ(hive_.Read(), c.file);
    }
    std::string server;
    HKEY key = 0;
    ASSERT_EQ(RegOpenKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tavrin\\default", &key), ERROR_SUCCESS);
    // Reading is more lenient than writing: even a file without its header yields this value.
    EXPECT_EQ(Query(key, "Server"), "db");
    RegCloseKey(key);
  }
  EXPECT_FALSE(std::filesystem::exists(hive_.path() + ".tmp"));
}

// RegCheckHive names what a set-up would refuse to write beside: the first
// line that cannot be read, or the line that forbids every write; it changes
// nothing, not even a lock file beside the hive, and reads still answer.
TEST_F(RegistryTest, CheckingTheHiveNamesTheFirstLineItCannotRead) {
  struct Case {
    const char* what;
    std::string file;  // "": no hive
    LONG code;
    std::string error;  // how RegLastError begins
  };
  const std::string broken =
      "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrin\\default]\n\"Server\"=\"db\"\n"
      "\"Password\"=\"s3cret\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tavrin\\reports]\n"
      "\"Server\"=\"/srv/reports\"\n";
  const Case cases[] = {
      {"no hive yet", "", ERROR_SUCCESS, ""},
      {"every line read", std::string("REGEDIT4\n; notes\n\n") + kWritable, ERROR_SUCCESS, ""},
      {"a value without its closing quote", broken, ERROR_BADDB,
       hive_.path() +
           " line 5: a line that cannot be read: \"Password\"=\"s3cret; the file is left "
           "as it is"},
      {"no header", kWritable, ERROR_BADDB,
       hive_.path() + " line 1: no REGEDIT4 header: [HKEY_CURRENT_USER]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The case without a hive needs the previous case's file gone.
    std::filesystem::remove(hive_.path());
    if (!c.file.empty()) hive_.Write(c.file);
    DropCache();
    files_.writes = 0;
    EXPECT_EQ(RegCheckHive(), c.code);
    if (c.code != ERROR_SUCCESS) {
      EXPECT_EQ(RegLastError().rfind(c.error, 0), 0u) << RegLastError();
    }
    EXPECT_EQ(files_.writes, 0);
    // For the case with no hive this compares with "", which is what Read() gives when there is no
    // file.
    EXPECT_EQ(hive_.Read(), c.file);
    EXPECT_FALSE(std::filesystem::exists(hive_.path() + ".lock"));
  }
  // The broken hive's other key still reads.
  hive_.Write(broken);
  HKEY key = 0;
  ASSERT_EQ(RegOpenKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tavrin\\reports", &key), ERROR_SUCCESS);
  EXPECT_EQ(Query(key, "Server"), "/srv/reports");
  RegCloseKey(key);
  // A FIFO in the hive's place is refused without waiting for a writer.
  const std::string fifo = hive_.dir() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ::setenv("ZV_REGISTRY", fifo.c_str(), 1);
  // The child returns 0 when the code is the expected one. Nobody has the FIFO open for writing,
  // so an ordinary open for reading would hang.
  EXPECT_EQ(InChild([] { return RegCheckHive() == ERROR_ACCESS_DENIED ? 0 : 1; }), 0);
  ::setenv("ZV_REGISTRY", hive_.path().c_str(), 1);
}

// Several values of a key are set in one write, so that no reader and no
// process killed between them finds some new and others old; unchanged ones
// write nothing, and a write that fails leaves every one as it was.
TEST_F(RegistryTest, SeveralValuesOfAKeyAreSetInOneWrite) {
  HKEY key = Create("SOFTWARE\\Tavrin\\default");
  ASSERT_EQ(RegSetValues(key, {{"Server", "/srv/old"}, {"Password", "old"}}), ERROR_SUCCESS);
  const std::string before = hive_.Read();
  // The counts that follow build on this: the failed call makes 1, the unchanged and the empty
  // calls add none, and the last call makes 2.
  files_.writes = 0;
  files_.fail_writes = true;
  EXPECT_EQ(RegSetValues(key, {{"Server", "/srv/new"}, {"Password", "new"}}), ERROR_WRITE_FAULT);
  files_.fail_writes = false;
  EXPECT_EQ(hive_.Read(), before);
  // Both values are compared as one string, so a half-applied change would show as well.
  EXPECT_EQ(Query(key, "Server") + " " + Query(key, "Password"), "/srv/old old");
  // Names in another case with the same data are no change, and an empty list is a success with
  // nothing to do.
  EXPECT_EQ(RegSetValues(key, {{"server", "/srv/old"}, {"PASSWORD", "old"}}), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValues(key, {}), ERROR_SUCCESS);
  EXPECT_EQ(files_.writes, 1) << "only the write that failed";
  // Password comes twice, in two spellings. The later data wins and the first spelling stays, and
  // it is still one write.
  ASSERT_EQ(RegSetValues(key, {{"Server", "/srv/new"}, {"Password", "first"}, {"password", "new"}}),
            ERROR_SUCCESS);
  EXPECT_EQ(files_.writes, 2);
  DropCache();
  EXPECT_EQ(Query(key, "Server") + " " + Query(key, "Password"), "/srv/new new");
  EXPECT_NE(hive_.Read().find("\"Server\"=\"/srv/new\"\n\"Password\"=\"new\"\n"), std::string::npos)
      << "the first spellings stay: " << hive_.Read();
  RegCloseKey(key);
  EXPECT_EQ(RegSetValues(key, {{"Server", "x"}}), ERROR_INVALID_HANDLE);
}

// A program's hive is owner-only whatever the umask, when the program makes
// it; one that exists keeps the mode its operator gave it. (In a child: the
// setting holds for the rest of the process.)
TEST_F(RegistryTest, AHiveAProgramMakesIsOwnerOnly) {
  // With a umask of 0 nothing is masked off, so 0600 below can come only from the registry's own
  // choice.
  const mode_t old_umask = ::umask(0);
  // The numbers 1 to 6 name the step that failed, since the parent sees just the child's result.
  EXPECT_EQ(InChild([&] {
              RegSetUpForProgram("registry_test");
              if (RegSetValue(HKEY_CURRENT_USER, "Made", "1") != ERROR_SUCCESS) return 1;
              if (hive_.Mode() != 0600) return 2;
              struct stat st;
              // The lock file beside the hive is held to the same rule. The mask leaves the nine
              // permission bits and drops the file type.
              if (::stat((hive_.path() + ".lock").c_str(), &st) != 0 || (st.st_mode & 0777) != 0600)
                return 3;
              // Plays the operator who opens the hive to a group; the next write must not narrow
              // it back to 0600.
              if (::chmod(hive_.path().c_str(), 0640) != 0) return 4;
              if (RegSetValue(HKEY_CURRENT_USER, "Again", "1") != ERROR_SUCCESS) return 5;
              return hive_.Mode() == 0640 ? 0 : 6;
            }),
            0);
  ::umask(old_umask);
}

TEST_F(RegistryTest, NamesBeyondTheBoundsAreRefused) {
  // Joins n names with backslashes: levels(3) is k\k\k.
  auto levels = [](std::size_t n, const std::string& part = "k") {
    std::string name = part;
    for (std::size_t i = 1; i < n; ++i) name += "\\" + part;
    return name;
  };
  HKEY key = 0;
  ASSERT_EQ(RegCreateKey(HKEY_LOCAL_MACHINE, levels(500), &key), ERROR_SUCCESS);
  HKEY child = 0;
  // Depth is counted from the root and not from the parent handle: 500 levels above and 12 here
  // make exactly 512.
  EXPECT_EQ(RegCreateKey(key, levels(12), &child), ERROR_SUCCESS) << "512 levels in all";
  RegCloseKey(child);
  struct Case {
    const char* what;
    HKEY parent;
    std::string subkey;
    const char* error;
  };
  // The first case goes through the parent of 500 levels, 500 + 13 = 513, though its subkey alone
  // is short. The other two start at a root.
  const Case cases[] = {
      {"513 levels in all", key, levels(13), "refused a key deeper than 512 levels"},
      {"513 levels from a root", HKEY_USERS, levels(513), "refused a key deeper than 512 levels"},
      {"a name of 256 characters", HKEY_USERS, std::string(256, 'n'),
       "refused a key name longer than 255 characters"},
  };
  const std::string before = hive_.Read();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HKEY made = 0;
    EXPECT_EQ(RegCreateKey(c.parent, c.subkey, &made), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegLastError().rfind(c.error, 0), 0u) << RegLastError();
    // Opening and deleting refuse such a name as invalid instead of reporting it as missing.
    EXPECT_EQ(RegOpenKey(c.parent, c.subkey, &made), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegDeleteKey(c.parent, c.subkey), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(made, 0u);
  }
  EXPECT_EQ(hive_.Read(), before);
  // 255 characters is the longest name allowed, one less than the case refused above.
  EXPECT_EQ(RegCreateKey(HKEY_USERS, std::string(255, 'n'), &child), ERROR_SUCCESS);
  RegCloseKey(child);
  RegCloseKey(key);
}

// As an editor does: the link stays a link, and the file it leads to (through
// a chain of links, relative ones included, or to a file not made yet) is
// written, keeping its mode.
TEST_F(RegistryTest, AHiveReachedThroughALinkIsWrittenWhereItLeads) {
  namespace fs = std::filesystem;
  const fs::path dir = hive_.dir();
  fs::create_directories(dir / "real");
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // (link, its target)
    std::string file;                                        // where they lead
    bool exists;
  };
  const Case cases[] = {
      {"an absolute link", {{"registry.reg", (dir / "real/a.reg").string()}}, "real/a.reg", true},
      {"a relative link", {{"registry.reg", "real/b.reg"}}, "real/b.reg", true},
      {"a chain", {{"registry.reg", "hop.reg"}, {"hop.reg", "real/c.reg"}}, "real/c.reg", true},
      {"to nothing yet", {{"registry.reg", "real/d.reg"}}, "real/d.reg", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [link, target] : c.links) {
      // The previous case left a link under this name, and a link cannot be made over it. Removing
      // a link leaves its target alone.
      fs::remove(dir / link);
      fs::create_symlink(target, dir / link);
    }
    const fs::path file = dir / c.file;
    if (c.exists) {
      // The temporary stream closes at the end of the statement, so the text is on disk before the
      // mode is set and the registry looks.
      std::ofstream(file) << "REGEDIT4\n\n[HKEY_USERS\\kept]\n\"v\"=\"1\"\n";
      fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    }
    DropCache();
    ASSERT_EQ(RegSetValue(HKEY_CURRENT_USER, "Written", "yes"), ERROR_SUCCESS);
    // Replacing the file by name at the link itself would have turned the link into a regular
    // file.
    for (const auto& [link, target] : c.links) EXPECT_TRUE(fs::is_symlink(dir / link)) << link;
    // Reads the target by its own path, so the check does not depend on the links.
    std::ifstream in(file);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\"Written\"=\"yes\""), std::string::npos) << text;
    if (c.exists) {
      EXPECT_NE(text.find("[HKEY_USERS\\kept]"), std::string::npos) << text;
      EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
                fs::perms::owner_read | fs::perms::owner_write);
    }
    // The lock file stands beside the file the links lead to, so programs that come by different
    // links meet at the same lock.
    EXPECT_TRUE(fs::exists(file.string() + ".lock"));
    EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
    EXPECT_EQ(Query(HKEY_CURRENT_USER, "Written"), "yes");
  }
}

// A FIFO, a folder or a device where the hive should be is refused at once:
// opening a FIFO would wait for a writer that never comes. No lock file is
// made beside it either.
TEST_F(RegistryTest, WhatIsNoRegularFileIsRefusedWithoutWaiting) {
  const std::string fifo = hive_.dir() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(hive_.dir() + "/folder");
  const std::pair<std::string, const char*> cases[] = {
      {fifo, "is a FIFO"},
      {hive_.dir() + "/folder", "is a folder"},
      {"/dev/null", "is a device"},
  };
  for (const auto& [path, kind] : cases) {
    SCOPED_TRACE(path);
    ::setenv("ZV_REGISTRY", path.c_str(), 1);
    const std::string expected = path + ": " + kind;
    EXPECT_EQ(InChild([&] {
                HKEY key = 0;
                // Opening a key reports the refusal itself, while the query on a root further down
                // just reports a missing value.
                if (RegOpenKey(HKEY_LOCAL_MACHINE, "SOFTWARE", &key) != ERROR_ACCESS_DENIED)
                  return 1;
                if (RegLastError().rfind(expected, 0) != 0) return 2;
                std::string value;
                if (RegQueryValue(HKEY_LOCAL_MACHINE, "x", &value) != ERROR_FILE_NOT_FOUND)
                  return 3;
                // None of the writes may replace what stands there with a regular file, and each
                // gives the same reason as the open did.
                for (const auto& [name, write] : EveryWrite()) {
                  if (write() != ERROR_ACCESS_DENIED) return 4;
                  if (RegLastError().rfind(expected, 0) != 0) return 5;
                }
                return 0;
              }),
              0);
    const std::string lock = path + ".lock";
    EXPECT_FALSE(std::filesystem::exists(lock));
    // Should the check above fail, this keeps a stray lock file from staying in /dev.
    if (path == "/dev/null") std::filesystem::remove(lock);
  }
  struct stat st;
  ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
  // The FIFO is still a FIFO after the attempted writes.
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// Every write that fails says why: the file, and the system's words.
TEST_F(RegistryTest, AFailedWriteNamesTheFileAndTheReason) {
  struct Case {
    const char* what;
    // Run after the hive is written and the cache dropped, so it spoils a hive that was good.
    std::function<void()> arrange;
    std::string hive;  // "" for the test's own; another is not there, so has nothing to delete
    LONG code;
    std::string error;
  };
  const std::string dir = hive_.dir();
  // The first case fails at the lock file, which is opened before the hive, so the error names
  // that path. In the second a folder holds the temporary file's name. The last two fail through
  // the flags, without a system error of their own, so the expected text stops before the reason.
  const Case cases[] = {
      {"a folder of the path is a file", [&] { std::ofstream(dir + "/plain") << "x"; },
       dir + "/plain/registry.reg", ERROR_ACCESS_DENIED,
       dir + "/plain/registry.reg.lock: cannot be opened: Not a directory"},
      {"the temporary file cannot be made",
       [&] { std::filesystem::create_directory(hive_.path() + ".tmp"); }, "", ERROR_WRITE_FAULT,
       hive_.path() + ": cannot be written: File exists"},
      {"the file cannot be read", [&] { files_.fail_reads = true; }, "", ERROR_ACCESS_DENIED,
       hive_.path() + ": cannot be read: "},
      {"the write fails", [&] { files_.fail_writes = true; }, "", ERROR_WRITE_FAULT,
       hive_.path() + ": cannot be written: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hive_.Write(std::string("REGEDIT4\n\n") + kWritable);
    DropCache();
    c.arrange();
    if (!c.hive.empty()) ::setenv("ZV_REGISTRY", c.hive.c_str(), 1);
    for (const auto& [name, write] : EveryWrite()) {
      if (!c.hive.empty() && std::string_view(name).starts_with("RegDelete")) continue;
      SCOPED_TRACE(name);
      EXPECT_EQ(write(), c.code);
      EXPECT_EQ(RegLastError().rfind(c.error, 0), 0u) << RegLastError();
    }
    ::setenv("ZV_REGISTRY", hive_.path().c_str(), 1);
    // Undoes what the case arranged, so that the next one starts from a hive that can be read and
    // written. Removing the .tmp name does nothing where it does not exist.
    files_.fail_reads = files_.fail_writes = false;
    std::filesystem::remove(hive_.path() + ".tmp");
    // Whatever failed, the test's own hive still holds the text written at the start of the round.
    EXPECT_EQ(hive_.Read(), std::string("REGEDIT4\n\n") + kWritable);
  }
}

}  // namespace
}  // namespace zv::registry
