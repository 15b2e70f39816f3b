// Pages served on several threads at once, as a web server's worker threads
// serve them: each thread creates its objects by ProgID and saves, loads, lists
// and searches on one catalogue, inside activities and outside. What the
// threads share (the factory cache, the registry, the server's verified logins,
// the declarations that discovery found, a class's parameter positions, the
// event log) must keep each thread's work whole and apart; the ThreadSanitizer
// build runs these cases to see that it does so without a race.
#include <gtest/gtest.h>

#include <functional>
#include <latch>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/client.h"
#include "core/tests/core_testing.h"
#include "platform/automation/conversions.h"
#include "platform/complus/context.h"

namespace zv::core {
namespace {

using automation::Variant;
using testing::CoreTest;

constexpr int kThreads = 4;
constexpr int kRequests = 10;

class ThreadsTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    // Nothing discovered yet: the threads' first commands find the
    // declarations at once.
    ado::ResetCaches();
  }

  // Runs request(thread, n) kRequests times on each of kThreads threads, which
  // start together so that their first uses of the shared caches meet. Answers
  // what went wrong, one line per failed request.
  std::vector<std::string> OnThreads(const std::function<void(int, int)>& request) {
    std::latch start(kThreads);
    std::mutex mutex;
    std::vector<std::string> failures;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        start.arrive_and_wait();
        for (int n = 0; n < kRequests; ++n) {
          std::string failure;
          try {
            request(t, n);
          } catch (const automation::Error& e) {
            failure = e.source() + ": " + e.description();
          } catch (const std::exception& e) {
            failure = e.what();
          }
          if (!failure.empty()) {
            std::lock_guard lock(mutex);
            failures.push_back(Name(t, n) + ": " + failure);
          }
        }
      });
    }
    for (std::thread& t : threads) t.join();
    return failures;
  }

  static std::string Name(int thread, int n) {
    return "t" + std::to_string(thread) + "-" + std::to_string(n);
  }
  static std::runtime_error Wrong(const std::string& what, const Variant& got) {
    return std::runtime_error(what + " was " + automation::ToText(got));
  }
  std::set<std::string> StoredClients() {
    std::set<std::string> names;
    for (const auto& row : db().Query("SELECT Name FROM Client")) names.insert(row[0]);
    return names;
  }
  static int Occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
  }
};

// Each request saves a client and a note, loads both back into new objects,
// then lists and searches the clients of its own thread, which have grown by
// one with each request.
TEST_F(ThreadsTest, PagesOnSeveralThreadsEachSeeTheirOwnWork) {
  const auto failures = OnThreads([](int t, int n) {
    const std::string name = Name(t, n);
    ObjectPtr client = com::CreateObject("Ziveviza.cClient");
    com::PutProperty(*client, "Name", name);
    com::PutProperty(*client, "City", "Springfield");
    com::PutProperty(*client, "IsActive", true);  // the search lists active clients
    const Variant key = com::CallMethod(*client, "Save");
    ObjectPtr loaded = com::CreateObject("Ziveviza.cClient");
    com::CallMethod(*loaded, "Load", {key});
    if (const Variant got = com::GetProperty(*loaded, "Name"); got != Variant(name))
      throw Wrong("the loaded client's name", got);

    ObjectPtr note = com::CreateObject("Ziveviza.cNote");
    com::PutProperty(*note, "Note", "about " + name);
    const Variant note_key = com::CallMethod(*note, "Save");
    ObjectPtr read = com::CreateObject("Ziveviza.cNote");
    com::CallMethod(*read, "Load", {note_key});
    if (const Variant got = com::GetProperty(*read, "Note"); got != Variant("about " + name))
      throw Wrong("the loaded note", got);

    const std::string mine = "t" + std::to_string(t) + "-";
    ObjectPtr list = com::CreateObject("Ziveviza.cClients");
    com::CallMethod(*list, "LoadByName", {Variant(mine)});
    if (const Variant got = com::GetProperty(*list, "Count"); got != Variant(n + 1))
      throw Wrong("the count of the thread's clients", got);
    const std::string xml =
        automation::ToText(com::CallMethod(*list, "LoadBySearchCriteria", {Variant(mine)}));
    if (Occurrences(xml, "<Client ") != n + 1)
      throw std::runtime_error("the search found other than " + std::to_string(n + 1) + ": " + xml);
  });
  EXPECT_EQ(failures, std::vector<std::string>{});
  EXPECT_EQ(db().QueryValue("SELECT count(*) FROM Client"), std::to_string(kThreads * kRequests));
  EXPECT_EQ(db().QueryValue("SELECT count(*) FROM Note"), std::to_string(kThreads * kRequests));
  EXPECT_TRUE(Sink().entries().empty());
}

// Each request is one activity that saves a client; every third then saves the
// logo of a client that is not there, which fails, and its abort undoes that
// activity's save and only that.
TEST_F(ThreadsTest, ActivitiesOnSeveralThreadsKeepWhatSucceedsAndUndoWhatFails) {
  auto fails = [](int n) { return n % 3 == 2; };
  const auto failures = OnThreads([&](int t, int n) {
    complus::Activity activity;
    ObjectPtr client = com::CreateObject("Ziveviza.cClient");
    com::PutProperty(*client, "Name", Name(t, n));
    com::CallMethod(*client, "Save");
    if (fails(n)) {
      ObjectPtr other = com::CreateObject("Ziveviza.cClient");
      try {
        com::CallMethod(*other, "SaveLogo", {Variant("999999"), Variant("logo.png")});
      } catch (const automation::Error&) {
      }
      if (!activity.context()->IsAborted())
        throw std::runtime_error("the failed save did not abort its activity");
      return;  // the activity ends with the scope, rolled back
    }
    activity.End();
  });
  EXPECT_EQ(failures, std::vector<std::string>{});
  std::set<std::string> kept;
  int failed = 0;
  for (int t = 0; t < kThreads; ++t) {
    for (int n = 0; n < kRequests; ++n) {
      if (fails(n)) {
        ++failed;
      } else {
        kept.insert(Name(t, n));
      }
    }
  }
  EXPECT_EQ(StoredClients(), kept);
  // One report for each failed save, none for the rolled-back activities.
  EXPECT_EQ(Sink().entries().size(), static_cast<std::size_t>(failed));
}

// An object belongs to one thread at a time, not to one thread for ever: a
// page's object goes on working after the thread it last ran on has ended.
TEST_F(ThreadsTest, AnObjectServesOnAfterTheThreadItRanOnHasEnded) {
  cClient client;
  client.Put("Name", "first");
  const int key = client.Save();
  for (const char* name : {"second", "third"}) {
    SCOPED_TRACE(name);
    std::string failure;
    std::thread([&] {
      try {
        client.Load(key);
        client.Put("Name", name);
        client.Save(false);
      } catch (const automation::Error& e) {
        failure = e.description();
      }
    }).join();
    EXPECT_EQ(failure, "");
    cClients list;
    list.LoadByName(name);
    EXPECT_EQ(list.Count(), 1);
    client.Load(key);
    EXPECT_EQ(client.Value("Name"), Variant(name));
  }
  EXPECT_EQ(StoredClients(), std::set<std::string>{"third"});
}

}  // namespace
}  // namespace zv::core
