/*
 * Drives the event log through its public functions: reports go in by ReportEvent and are checked
 * in a MemorySink, or by parsing the written file with ReadLogFile. The sink belongs to the whole
 * process and is picked at the first report, so a test sets ZV_EVENTLOG or the registry value
 * before it reports, or calls SetSink(nullptr) to have the choice made again. The fixture resets
 * both the variable and the sink around each of its tests. The last test needs no sink, as it
 * writes its log files by hand.
 */
#include "platform/eventlog/eventlog.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/registry/registry.h"
#include "platform/registry/tests/temp_hive.h"

namespace zv::eventlog {
namespace {

using registry::testing::TempHive;

// What an error report looks like: it opens with CR LF and has them inside.
const std::string kReport =
    "\r\nModule    : Client.Load\r\nError Code: 0x800403E9\r\n   Desc   : two\nlines"
    "\r\n   Source : Client.Load";

// Each test starts with no sink chosen, its own hive and no ZV_EVENTLOG, and
// leaves the same behind.
class EventLogTest : public ::testing::Test {
 protected:
  EventLogTest() {
    ::unsetenv("ZV_EVENTLOG");
    // A sink lives on across tests, so without this reset the first report would go wherever an
    // earlier test had sent its own.
    SetSink(nullptr);
  }
  ~EventLogTest() override {
    ::unsetenv("ZV_EVENTLOG");
    // The body of the destructor runs before hive_ is destroyed, so the sink is let go while the
    // hive still exists.
    SetSink(nullptr);
  }

  std::string LogPath() const { return hive_.dir() + "/events.log"; }

  std::vector<Entry> ReadBack() const {
    std::vector<Entry> entries;
    // EXPECT rather than ASSERT, because ASSERT needs a function that returns void. After a
    // failure the caller still gets the records read before the broken one.
    EXPECT_TRUE(ReadLogFile(LogPath(), &entries));
    return entries;
  }

  TempHive hive_;
};

TEST_F(EventLogTest, MemorySinkKeepsTheExactText) {
  auto memory = std::make_shared<MemorySink>();
  // The null answer shows that the fixture's reset left no sink chosen.
  EXPECT_EQ(SetSink(memory), nullptr);
  ReportEvent("Ziveviza", EventType::Error, kReport);
  ReportEvent("Ziveviza", EventType::Warning, "");
  EXPECT_EQ(memory->entries(), (std::vector<Entry>{{"Ziveviza", EventType::Error, kReport},
                                                   {"Ziveviza", EventType::Warning, ""}}));
  memory->Clear();
  EXPECT_TRUE(memory->entries().empty());
  // SetSink hands back the sink it replaces, which shows that the reports above did not swap it
  // for another.
  EXPECT_EQ(SetSink(nullptr), memory);
}

TEST_F(EventLogTest, ConcurrentReportsAllArrive) {
  auto memory = std::make_shared<MemorySink>();
  SetSink(memory);
  constexpr int kThreads = 4;
  constexpr int kReports = 200;
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value, since the loop changes it while the thread is already running.
    threads.emplace_back([t] {
      for (int i = 0; i < kReports; ++i) {
        ReportEvent("t" + std::to_string(t), EventType::Error, std::to_string(i));
      }
    });
  }
  for (auto& t : threads) t.join();
  // Every thread is joined by now, so the count is final: 4 * 200 = 800. The order between threads
  // is left open.
  EXPECT_EQ(memory->entries().size(), static_cast<std::size_t>(kThreads * kReports));
}

TEST_F(EventLogTest, FileRecordsReadBackExactly) {
  // Each entry tries one hazard: leading CR LF, empty text, a blank in the source, an empty
  // source, and a text that itself looks like the start of another record, which only the stored
  // length tells apart. The last text is split into two literals because a hex escape swallows
  // every hex digit after it, and "e" is one.
  const std::vector<Entry> entries = {
      {"Ziveviza", EventType::Error, kReport},
      {"Ziveviza", EventType::Error, ""},
      {"with blanks", EventType::Warning, "ends with a line end\n"},
      {"", EventType::Information, "no source"},
      {"fake", EventType::Error, "x\n2024-01-01T00:00:00.000Z error fake 3\nabc"},
      {"utf8", EventType::Information,
       "Gr\xC3\xBC\xC3\x9F"
       "e \xE2\x82\xAC"},
  };
  ::setenv("ZV_EVENTLOG", LogPath().c_str(), 1);
  for (const Entry& e : entries) ReportEvent(e.source, e.type, e.text);
  EXPECT_EQ(ReadBack(), entries);

  std::ifstream in(LogPath(), std::ios::binary);
  std::string header;
  std::getline(in, header);
  // 2024-05-01T12:34:56.789Z, then the type, the source and the length.
  const std::string time_shape = "dddd-dd-ddTdd:dd:dd.dddZ";
  // The loop below reads the first 24 characters of the header by index, so a shorter header has
  // to end the test here.
  ASSERT_GT(header.size(), time_shape.size()) << header;
  for (std::size_t k = 0; k < time_shape.size(); ++k) {
    const bool digit = header[k] >= '0' && header[k] <= '9';
    // A "d" in the shape stands for any digit; every other character has to match itself.
    EXPECT_TRUE(time_shape[k] == 'd' ? digit : header[k] == time_shape[k]) << header;
  }
  // The first getline stopped at the LF that ends the header, so the CR LF that opens the text is
  // not part of it.
  EXPECT_EQ(header.substr(time_shape.size()), " error Ziveviza " + std::to_string(kReport.size()));
}

TEST_F(EventLogTest, ASourceCannotBreakTheRecord) {
  ::setenv("ZV_EVENTLOG", LogPath().c_str(), 1);
  ReportEvent("two\nlines", EventType::Error, "text");
  // The LF in the source comes back as a blank; written as it is, it would have ended the header
  // after "two".
  EXPECT_EQ(ReadBack(), (std::vector<Entry>{{"two lines", EventType::Error, "text"}}));
}

TEST_F(EventLogTest, TheRegistryNamesTheFile) {
  using namespace zv::registry;
  HKEY key = 0;
  ASSERT_EQ(RegCreateKey(HKEY_LOCAL_MACHINE,
                         "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application", &key),
            ERROR_SUCCESS);
  // The value has to be stored before the first report, because that report picks the sink.
  ASSERT_EQ(RegSetValue(key, "File", LogPath()), ERROR_SUCCESS);
  RegCloseKey(key);
  ReportEvent("Ziveviza", EventType::Error, kReport);
  EXPECT_EQ(ReadBack(), (std::vector<Entry>{{"Ziveviza", EventType::Error, kReport}}));

  // ZV_EVENTLOG comes first; the choice is made again only after SetSink(nullptr).
  const std::string other = hive_.dir() + "/other.log";
  ::setenv("ZV_EVENTLOG", other.c_str(), 1);
  ReportEvent("Ziveviza", EventType::Error, "still the first file");
  // The variable has changed but the sink is kept, so the first file now holds both reports.
  EXPECT_EQ(ReadBack().size(), 2u);
  SetSink(nullptr);
  ReportEvent("Ziveviza", EventType::Error, "now the other");
  std::vector<Entry> entries;
  ASSERT_TRUE(ReadLogFile(other, &entries));
  EXPECT_EQ(entries.size(), 1u);
}

TEST_F(EventLogTest, WithNothingConfiguredEntriesGoToSyslog) {
  ReportEvent("zv_eventlog_test", EventType::Information, "a test entry\r\nof two lines");
  // SetSink(nullptr) returns the sink that the report picked; the cast yields null if it is of
  // another kind.
  EXPECT_NE(std::dynamic_pointer_cast<SyslogSink>(SetSink(nullptr)), nullptr);
}

TEST_F(EventLogTest, AFailingWriteIsDroppedSilently) {
  const std::string unreachable[] = {
      hive_.dir() + "/no/such/dir/events.log",
      hive_.dir() + "/events.log/below-a-file",  // a parent that is a file
      "/dev/full",                               // every write fails
  };
  // Creates an empty events.log, so that the second path really has a file as its parent and the
  // final ReadBack starts from no records.
  std::ofstream(LogPath()) << "";
  for (const std::string& path : unreachable) {
    SCOPED_TRACE(path);
    ::setenv("ZV_EVENTLOG", path.c_str(), 1);
    // Without this the sink picked for the first path would serve all three.
    SetSink(nullptr);
    ReportEvent("Ziveviza", EventType::Error, kReport);
  }
  // The sink must not make missing folders on its way to the file.
  EXPECT_FALSE(std::filesystem::exists(hive_.dir() + "/no"));

  class Throwing : public Sink {
   public:
    void Write(const Entry&) override { throw std::runtime_error("disk on fire"); }
  };
  // ReportEvent is noexcept, so an exception that got out of it would end the whole test program,
  // not just fail this test.
  SetSink(std::make_shared<Throwing>());
  ReportEvent("Ziveviza", EventType::Error, kReport);

  // The next report to a good file lands as usual.
  ::setenv("ZV_EVENTLOG", LogPath().c_str(), 1);
  SetSink(nullptr);
  ReportEvent("Ziveviza", EventType::Error, "after");
  // Exactly one record shows that none of the lost reports turned up here later.
  EXPECT_EQ(ReadBack(), (std::vector<Entry>{{"Ziveviza", EventType::Error, "after"}}));
}

TEST_F(EventLogTest, ProcessesSharingTheFileKeepTheirRecordsWhole) {
  ::setenv("ZV_EVENTLOG", LogPath().c_str(), 1);
  constexpr int kProcesses = 4;
  constexpr int kReports = 100;
  const std::string big(5000, 'x');
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    // No report has been made yet, so each child picks its own sink and opens the file by itself.
    const pid_t pid = ::fork();
    // The child leaves through _exit, so it neither returns into the test runner nor runs the
    // fixture's destructor, which are the parent's business.
    if (pid == 0) {
      for (int i = 0; i < kReports; ++i) {
        ReportEvent("p" + std::to_string(p), EventType::Error, kReport + big);
      }
      ::_exit(0);
    }
    ASSERT_GT(pid, 0);
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    // All children must have ended before the file is read, or the count of 4 * 100 = 400 could
    // come up short.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  }
  const std::vector<Entry> entries = ReadBack();
  ASSERT_EQ(entries.size(), static_cast<std::size_t>(kProcesses * kReports));
  for (const Entry& e : entries) EXPECT_EQ(e.text, kReport + big);
}

TEST(ReadLogFileTest, RefusesBrokenRecords) {
  TempHive dir;
  const std::string path = dir.dir() + "/broken.log";
  const std::string good = "2024-01-01T00:00:00.000Z error src 3\nabc\n";
  // Each string breaks one rule of the format. The huge length is 2^64 - 1, to which adding 1 for
  // the closing line end gives 0 in 64 bits, so a bounds check made by adding would let it
  // through.
  const std::string broken[] = {
      "2024-01-01T00:00:00.000Z error src 9\nabc\n",   // shorter than its length
      "2024-01-01T00:00:00.000Z error src 3\nabcd\n",  // no line end after the text
      "2024-01-01T00:00:00.000Z bogus src 3\nabc\n",   // unknown type
      "2024-01-01T00:00:00.000Z error src x\nabc\n",   // no length
      "2024-01-01T00:00:00.000Z error src 18446744073709551615\nabc\n",
      "header without an end",
  };
  for (const std::string& b : broken) {
    SCOPED_TRACE(b);
    // The stream truncates the file on opening and, being a temporary, closes it at the end of the
    // statement, so the reader sees just the good record and one broken one.
    std::ofstream(path, std::ios::binary) << good << b;
    std::vector<Entry> entries;
    EXPECT_FALSE(ReadLogFile(path, &entries));
    // The good record before the broken one must survive the failure.
    EXPECT_EQ(entries, (std::vector<Entry>{{"src", EventType::Error, "abc"}}));
  }
  std::vector<Entry> entries;
  EXPECT_FALSE(ReadLogFile(dir.dir() + "/missing.log", &entries));
}

}  // namespace
}  // namespace zv::eventlog
