// Activities against a real catalogue: a commit that fails is raised by End
// and leaves nothing; activities wait for one another, from threads and from
// other processes, instead of failing with "database is locked"; nested
// activities share the enclosing one's connection; one activity reaching one
// catalogue through two connection strings uses one connection.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ado/ado.h"
#include "platform/ado/tests/ado_testing.h"
#include "platform/automation/conversions.h"
#include "platform/complus/context.h"
#include "platform/sqlserver/catalogue.h"
#include "tests/fixture.h"

namespace zv::ado {
namespace {

class ActivityTest : public ServerDataTest {
 protected:
  std::int32_t SaveItem(const std::string& name, const std::string& connection = "") {
    auto cmd = Procedure("Test_ItemSave", connection);
    cmd->Parameters()["@Name"].Value(name);
    RecordsetPtr rs = cmd->Execute(-1);
    return automation::ToLong(rs->GetString(adClipString, -1, "", "", ""));
  }
  void SaveChild(int parent) {
    auto cmd = Procedure("Test_ChildSave");
    cmd->Parameters()["@fkParentID"].Value(parent);
    cmd->Execute(-1);
  }
  // The items as this thread's current activity (or a command of its own) sees them.
  std::int32_t ItemsSeen(const std::string& connection = "") {
    auto rs = std::make_shared<Recordset>();
    rs->CursorLocation(adUseClient);
    rs->Open(Procedure("Test_ItemsLoad", connection));
    return rs->RecordCount();
  }
  // The stored item names in order, joined by commas, read outside any activity.
  std::string StoredNames() {
    return db().QueryValue(
        "SELECT coalesce(group_concat(Name, ','), '') FROM (SELECT Name FROM Item ORDER BY Name)");
  }
  std::string Count(const std::string& table) {
    return db().QueryValue("SELECT count(*) FROM " + table);
  }
  // The same catalogue and login in other words: other order, other case,
  // quoted values, a trailing separator.
  std::string OtherSpelling() const {
    return "PWD='" + db().password() + "'; UID=" + db().uid() +
           ";initial catalog=" + db().catalog() + ";Data Source=\"" + Dir().string() +
           "/\";provider=sqloledb;";
  }
  // A connection file for the writer process, readable by this user only.
  std::string ConnectionFile() {
    const std::string path = (Dir() / "connection.txt").string();
    std::ofstream(path) << ConnectionString() << "\n";
    ::chmod(path.c_str(), 0600);
    return path;
  }
  // Starts the writer process; its standard output can be read from the stream.
  FILE* StartWriter(int count, int hold_ms, const std::string& prefix) {
    const std::string command = "ZV_EVENTLOG='" + (Dir() / "writer.log").string() + "' '" +
                                ZV_ACTIVITY_WRITER + "' '" + ConnectionFile() + "' " +
                                std::to_string(count) + " " + std::to_string(hold_ms) + " " +
                                prefix;
    return ::popen(command.c_str(), "r");
  }
  static int ExitStatus(FILE* writer) {
    const int status = ::pclose(writer);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

using zv::testing::Caught;

TEST_F(ActivityTest, AFailedCommitIsRaisedByEndAndLeavesNothing) {
  complus::Activity activity;
  SaveItem("saved-before");
  SaveChild(404);  // no such parent: refused only by the COMMIT
  automation::Error e = Caught([&] { activity.End(); });
  EXPECT_EQ(e.number(), errors::kProvider);
  EXPECT_NE(e.description().find("could not commit and was rolled back"), std::string::npos)
      << e.description();
  EXPECT_NE(e.description().find("FOREIGN KEY"), std::string::npos) << e.description();
  EXPECT_EQ(Count("Item"), "0");
  EXPECT_EQ(Count("Child"), "0");
  // The operator hears of it too.
  ASSERT_EQ(Sink().entries().size(), 1u);
  EXPECT_NE(Sink().entries()[0].text.find("could not commit"), std::string::npos);
  // The thread's next activity starts afresh.
  complus::Activity next;
  SaveItem("saved-after");
  next.End();
  EXPECT_EQ(StoredNames(), "saved-after");
}

TEST_F(ActivityTest, AFailedCommitAtTheEndOfTheScopeLeavesNothingAndIsLogged) {
  {
    complus::Activity activity;
    SaveItem("saved-before");
    SaveChild(404);
  }  // the destructor cannot raise: the failure goes to the event log
  EXPECT_EQ(Count("Item"), "0");
  ASSERT_EQ(Sink().entries().size(), 1u);
  EXPECT_NE(Sink().entries()[0].text.find("could not commit"), std::string::npos);
}

TEST_F(ActivityTest, ActivitiesOnTwoThreadsWaitForEachOtherAndAllCommit) {
  constexpr int kThreads = 2, kActivities = 100;
  std::atomic<int> failures{0};
  std::mutex mutex;
  std::string first_failure;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int n = 0; n < kActivities; ++n) {
        try {
          complus::Activity activity;
          ItemsSeen();  // a read before the write: the case that could not wait
          SaveItem("t" + std::to_string(t) + "-" + std::to_string(n));
          activity.End();
        } catch (const automation::Error& e) {
          std::lock_guard lock(mutex);
          if (failures++ == 0) first_failure = e.description();
        }
      }
      ResetCaches();  // this thread's idle connections
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0) << first_failure;
  EXPECT_EQ(Count("Item"), std::to_string(kThreads * kActivities));
}

TEST_F(ActivityTest, AnActivityWaitsWhileAnotherProcessHoldsAWrite) {
  FILE* writer = StartWriter(1, 700, "other");
  ASSERT_NE(writer, nullptr);
  char line[64] = {};
  ASSERT_NE(std::fgets(line, sizeof line, writer), nullptr);
  EXPECT_STREQ(line, "holding\n");
  {
    complus::Activity activity;
    ItemsSeen();
    SaveItem("mine");
    EXPECT_NO_THROW(activity.End());
  }
  EXPECT_EQ(ExitStatus(writer), 0);
  EXPECT_EQ(StoredNames(), "mine,other-0");
}

TEST_F(ActivityTest, ActivitiesOfTwoProcessesAllCommit) {
  constexpr int kActivities = 100;
  FILE* first = StartWriter(kActivities, 0, "first");
  FILE* second = StartWriter(kActivities, 0, "second");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(ExitStatus(first), 0);
  EXPECT_EQ(ExitStatus(second), 0);
  EXPECT_EQ(Count("Item"), std::to_string(2 * kActivities));
}

TEST_F(ActivityTest, ANestedActivitySharesTheEnclosingTransaction) {
  const struct Case {
    const char* what;
    bool inner_aborts;
    bool outer_aborts;
    bool inner_spells_it_otherwise;
    const char* stored;
  } cases[] = {
      {"both end well", false, false, false, "inner,outer-after,outer-before"},
      {"the inner one aborts", true, false, false, "outer-after,outer-before"},
      {"the outer one aborts", false, true, false, ""},
      {"both abort", true, true, false, ""},
      {"another connection string, both end well", false, false, true,
       "inner,outer-after,outer-before"},
      {"another connection string, the inner one aborts", true, false, true,
       "outer-after,outer-before"},
  };
  for (const Case& c : cases) {
    db().Exec("DELETE FROM Item");
    {
      complus::Activity outer;
      SaveItem("outer-before");
      {
        complus::Activity inner;
        const std::string connection = c.inner_spells_it_otherwise ? OtherSpelling() : "";
        EXPECT_EQ(ItemsSeen(connection), 1) << c.what;  // sees the enclosing work
        SaveItem("inner", connection);
        if (c.inner_aborts) inner.context()->SetAbort();
        EXPECT_NO_THROW(inner.End()) << c.what;
      }
      EXPECT_EQ(ItemsSeen(), c.inner_aborts ? 1 : 2) << c.what;
      SaveItem("outer-after");
      if (c.outer_aborts) outer.context()->SetAbort();
      EXPECT_NO_THROW(outer.End()) << c.what;
    }
    EXPECT_EQ(StoredNames(), c.stored) << c.what;
  }
}

TEST_F(ActivityTest, ActivitiesNestedTwiceUndoOnlyTheirOwnWork) {
  complus::Activity outer;
  SaveItem("a");
  {
    complus::Activity middle;
    SaveItem("b");
    {
      complus::Activity inner;
      SaveItem("c");
      inner.context()->SetAbort();
    }
    SaveItem("d");
    middle.End();
  }
  outer.End();
  EXPECT_EQ(StoredNames(), "a,b,d");
}

// The outermost activity decides what is kept, whichever activity of the
// thread reaches the catalogue first: a nested activity that comes first does
// not commit on its own.
TEST_F(ActivityTest, TheOutermostActivityDecidesWhicheverReachesTheCatalogueFirst) {
  enum class Inner { kEndsWell, kAborts, kFails, kCannotCommit };
  const struct Case {
    const char* what;
    bool outer_first;
    Inner inner;
    bool outer_aborts;
    const char* stored;  // empty when the outer End raises
  } cases[] = {
      {"inner first, both end well", false, Inner::kEndsWell, false, "inner,outer"},
      {"inner first, the outer aborts", false, Inner::kEndsWell, true, ""},
      {"inner first, the inner aborts", false, Inner::kAborts, false, "outer"},
      {"inner first, both abort", false, Inner::kAborts, true, ""},
      {"inner first, a command of the inner fails", false, Inner::kFails, false, "outer"},
      {"inner first, the inner's work cannot commit", false, Inner::kCannotCommit, false, ""},
      {"outer first, both end well", true, Inner::kEndsWell, false, "inner,outer,outer-before"},
      {"outer first, the outer aborts", true, Inner::kEndsWell, true, ""},
      {"outer first, the inner aborts", true, Inner::kAborts, false, "outer,outer-before"},
      {"outer first, a command of the inner fails", true, Inner::kFails, false,
       "outer,outer-before"},
      {"outer first, the inner's work cannot commit", true, Inner::kCannotCommit, false, ""},
  };
  for (const Case& c : cases) {
    db().Exec("DELETE FROM Item");
    db().Exec("DELETE FROM Child");
    {
      complus::Activity outer;
      if (c.outer_first) SaveItem("outer-before");
      {
        complus::Activity inner;
        SaveItem("inner");
        if (c.inner == Inner::kAborts) inner.context()->SetAbort();
        if (c.inner == Inner::kFails) {
          // A failed operation aborts its activity; what it wrote before goes too.
          EXPECT_NE(Caught([&] { SaveItem("inner"); }).description().find("UNIQUE"),
                    std::string::npos)
              << c.what;
          inner.context()->SetAbort();
        }
        if (c.inner == Inner::kCannotCommit) SaveChild(404);
        EXPECT_NO_THROW(inner.End()) << c.what;
      }
      // Nothing of the inner one is stored before the outer one ends.
      EXPECT_EQ(Count("Item"), "0") << c.what;
      SaveItem("outer");
      if (c.outer_aborts) outer.context()->SetAbort();
      if (c.inner == Inner::kCannotCommit) {
        EXPECT_NE(Caught([&] { outer.End(); }).description().find("FOREIGN KEY"), std::string::npos)
            << c.what;
      } else {
        EXPECT_NO_THROW(outer.End()) << c.what;
      }
    }
    EXPECT_EQ(StoredNames(), c.stored) << c.what;
    EXPECT_EQ(Count("Child"), "0") << c.what;
  }
}

// Activities between the outermost and the first to reach the catalogue get
// savepoints of their own: the middle one's abort undoes the inner one's work.
TEST_F(ActivityTest, AnActivityNestedTwiceThatComesFirstIsUndoneWithTheOneAroundIt) {
  complus::Activity outer;
  {
    complus::Activity middle;
    {
      complus::Activity inner;
      SaveItem("c");
    }
    SaveItem("b");
    middle.context()->SetAbort();
  }
  SaveItem("a");
  outer.End();
  EXPECT_EQ(StoredNames(), "a");
}

// Ending an activity before the one nested in it is refused and leaves the
// thread as it was; each then ends in its turn, and the thread is outside any
// activity again.
TEST_F(ActivityTest, EndingTheOuterActivityFirstIsRefusedAndTheThreadStaysSound) {
  {
    complus::Activity outer;
    complus::Activity inner;
    SaveItem("inner");
    automation::Error e = Caught([&] { outer.End(); });
    EXPECT_NE(e.description().find("nested"), std::string::npos) << e.description();
    EXPECT_EQ(complus::GetObjectContext(), inner.context());
    EXPECT_EQ(Count("Item"), "0");
    SaveItem("inner-after");
    inner.End();
    EXPECT_EQ(complus::GetObjectContext(), outer.context());
    SaveItem("outer");
    outer.End();
  }
  EXPECT_EQ(complus::GetObjectContext(), nullptr);
  EXPECT_EQ(StoredNames(), "inner,inner-after,outer");
  SaveItem("plain");  // commits on its own
  EXPECT_EQ(Count("Item"), "4");
}

// An outer Activity that goes while a nested one goes on ends after it, so the
// nested one's abort still counts.
TEST_F(ActivityTest, AnOuterActivityGoneBeforeTheNestedOneEndsAfterIt) {
  for (bool inner_aborts : {false, true}) {
    db().Exec("DELETE FROM Item");
    auto outer = std::make_unique<complus::Activity>();
    SaveItem("outer");
    auto inner = std::make_unique<complus::Activity>();
    SaveItem("inner");
    outer.reset();
    EXPECT_EQ(complus::GetObjectContext(), inner->context());
    EXPECT_EQ(Count("Item"), "0");
    if (inner_aborts) inner->context()->SetAbort();
    inner->End();
    EXPECT_EQ(complus::GetObjectContext(), nullptr);
    EXPECT_EQ(StoredNames(), inner_aborts ? "outer" : "inner,outer");
  }
}

TEST_F(ActivityTest, OneActivityReachesOneCatalogueThroughOneConnection) {
  complus::Activity activity;
  SaveItem("plain");
  // Another spelling of the same login would otherwise wait for the write lock
  // that this activity holds, and time out.
  EXPECT_EQ(ItemsSeen(OtherSpelling()), 1);
  SaveItem("other", OtherSpelling());
  // A wrong password is still refused, although the catalogue is open.
  const std::string wrong = sqlserver::ConnectionString(Dir().string(), db().catalog(), db().uid(),
                                                        db().password() + "x");
  EXPECT_EQ(Caught([&] { ItemsSeen(wrong); }).number(), errors::kLoginFailed);
  activity.context()->SetAbort();
  activity.End();
  EXPECT_EQ(Count("Item"), "0");
}

}  // namespace
}  // namespace zv::ado
