// What another connection changes in the catalogue reaches every connection
// at its next use: a procedure's body and declaration run as stored on the
// next call, on the thread that called it before and on a new one; a login's
// new password, or its removal, holds for every connection that opens after.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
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

using zv::testing::Caught;

class CatalogueChangesTest : public ServerDataTest {
 protected:
  void SetUp() override {
    ServerDataTest::SetUp();
    Store("Test_Answer", "", "SELECT 'one' AS A;", true);
    Store("Test_Note", "", "INSERT INTO Log (Msg) VALUES ('one');", true);
  }
  // Writes a procedure's row from a connection of the test's own, as an
  // operator's shell or a later schema would.
  void Store(const std::string& name, const std::string& params, const std::string& body,
             bool add = false) {
    auto quoted = [](const std::string& text) {
      std::string out = "'";
      for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
      return out + "'";
    };
    db().Exec(add ? "INSERT INTO sys_procedures (name, params, body) VALUES (" + quoted(name) +
                        ", " + quoted(params) + ", " + quoted(body) + ")"
                  : "UPDATE sys_procedures SET params = " + quoted(params) +
                        ", body = " + quoted(body) + " WHERE name = " + quoted(name));
  }
  // The procedure's result as one text: its rows, columns joined by ','.
  std::string Answer(const std::string& procedure, const std::string& connection = "") {
    RecordsetPtr rs = Procedure(procedure, connection)->Execute();
    if (rs->State() != adStateOpen || rs->Eof()) return "";
    return rs->GetString(adClipString, -1, ",", ";", "NULL");
  }
  std::string Logged() {
    return db().QueryValue("SELECT coalesce(group_concat(Msg), '') FROM Log");
  }
  std::int32_t SaveItem(const std::string& name, const std::string& connection = "") {
    auto cmd = Procedure("Test_ItemSave", connection);
    cmd->Parameters()["@Name"].Value(name);
    return automation::ToLong(cmd->Execute()->GetString(adClipString, -1, "", "", ""));
  }
  std::string Items() {
    return db().QueryValue(
        "SELECT coalesce(group_concat(Name), '') FROM (SELECT Name FROM Item ORDER BY pkItemID)");
  }
  // Runs f on a thread of its own, which has no connection yet, and waits for it.
  static void OnNewThread(const std::function<void()>& f) { std::thread(f).join(); }
  std::string WithPassword(const std::string& password) const {
    return sqlserver::ConnectionString(Dir().string(), db().catalog(), db().uid(), password);
  }
};

TEST_F(CatalogueChangesTest, AChangedBodyRunsOnTheNextCallOfEveryThread) {
  const struct Case {
    const char* what;
    bool in_activity;
  } cases[] = {{"on its own", false}, {"in an activity", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Store("Test_Answer", "", "SELECT 'one' AS A;");
    Store("Test_Note", "", "INSERT INTO Log (Msg) VALUES ('one');");
    db().Exec("DELETE FROM Log");
    auto call = [&](const std::string& procedure) {
      std::string answer;
      if (c.in_activity) {
        complus::Activity activity;
        answer = Answer(procedure);
      } else {
        answer = Answer(procedure);
      }
      return answer;
    };
    // Read and written once, so that this thread's connection has them.
    EXPECT_EQ(call("Test_Answer"), "one;");
    call("Test_Note");
    Store("Test_Answer", "", "SELECT 'two' AS A;");
    Store("Test_Note", "", "INSERT INTO Log (Msg) VALUES ('two');");
    EXPECT_EQ(call("Test_Answer"), "two;");
    call("Test_Note");
    EXPECT_EQ(Logged(), "one,two");
    OnNewThread([&] {
      EXPECT_EQ(call("Test_Answer"), "two;");
      call("Test_Note");
    });
    EXPECT_EQ(Logged(), "one,two,two");
    // A body that now writes where it read, and one that now reads where it wrote.
    Store("Test_Answer", "", "INSERT INTO Log (Msg) VALUES ('three'); SELECT 'three' AS A;");
    Store("Test_Note", "", "SELECT 'four' AS A;");
    EXPECT_EQ(call("Test_Answer"), "three;");
    EXPECT_EQ(call("Test_Note"), "four;");
    EXPECT_EQ(Logged(), "one,two,two,three");
  }
}

// A write replaced by one its old text would not have made: the old text's
// statement fails (its table went with it), or its condition chooses no
// write; either way what is stored runs instead. Each on a thread of its own,
// whose connection has seen no other change.
TEST_F(CatalogueChangesTest, AReplacedWriteRunsAsStoredWhateverTheOldTextDid) {
  db().Exec("CREATE TABLE Gone (Msg VARCHAR(50))");
  Store("Test_Gone", "", "INSERT INTO Gone (Msg) VALUES ('old');", true);
  Store("Test_When", "@N INT = 0", "IF @N = 1\n  INSERT INTO Log (Msg) VALUES ('one');", true);
  OnNewThread([&] {
    Answer("Test_Gone");
    EXPECT_EQ(db().QueryValue("SELECT group_concat(Msg) FROM Gone"), "old");
    Store("Test_Gone", "", "INSERT INTO Log (Msg) VALUES ('new');");
    db().Exec("DROP TABLE Gone");
    Answer("Test_Gone");
    EXPECT_EQ(Logged(), "new");
  });
  db().Exec("DELETE FROM Log");
  OnNewThread([&] {
    Answer("Test_When");  // no write: @N is 0
    EXPECT_EQ(Logged(), "");
    Store("Test_When", "@N INT = 0", "IF @N = 0\n  INSERT INTO Log (Msg) VALUES ('zero');");
    Answer("Test_When");
    EXPECT_EQ(Logged(), "zero");
  });
}

// Threads writing at once, one of them changing the procedure they all call
// half way: every call lands exactly once (a write undone because another
// connection wrote meanwhile runs again, once), and every call after the
// change runs the new text.
TEST_F(CatalogueChangesTest, WritesOfThreadsAtOnceLandOnceEachAcrossAChange) {
  Store("Test_Mark", "@Who VARCHAR(20)", "INSERT INTO Log (Msg) VALUES ('a:' || @Who);", true);
  constexpr int kThreads = 4, kWrites = 40;
  std::atomic<bool> changed{false};
  std::vector<std::string> after_change(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      auto mark = [&](const std::string& who) {
        auto cmd = Procedure("Test_Mark");
        cmd->Parameters()["@Who"].Value(who);
        cmd->Execute();
      };
      for (int i = 0; i < kWrites; ++i) {
        if (t == 0 && i == kWrites / 2) {
          Store("Test_Mark", "@Who VARCHAR(20)", "INSERT INTO Log (Msg) VALUES ('b:' || @Who);");
          changed = true;
        }
        const bool after = changed;
        const std::string who = std::to_string(t) + "-" + std::to_string(i);
        mark(who);
        if (after) after_change[t] += who + ",";
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(db().QueryValue("SELECT count(*) || ' ' || count(DISTINCT substr(Msg, 3)) FROM Log"),
            std::to_string(kThreads * kWrites) + " " + std::to_string(kThreads * kWrites));
  for (int t = 0; t < kThreads; ++t) {
    std::string old_after;
    for (const auto& row : db().Query("SELECT substr(Msg, 3) FROM Log WHERE Msg LIKE 'a:%'"))
      if (after_change[t].find(row[0] + ",") != std::string::npos) old_after += row[0] + " ";
    EXPECT_EQ(old_after, "") << "thread " << t << " ran the old text after the change";
  }
}

TEST_F(CatalogueChangesTest, AChangedDeclarationReachesTheRunAndTheNextDiscovery) {
  auto c = Procedure("Test_Defaults");
  c->Parameters()["@C"].Value(1);
  EXPECT_EQ(Answer("Test_Defaults"), "5,it's,NULL;");
  EXPECT_EQ(automation::ToText(c->Execute()->Fields()["A"].Value()), "5");
  Store("Test_Defaults", "@C INT, @A INT = 6, @D VARCHAR(3) = 'new'",
        "SELECT @A AS A, @D AS D, @C AS C;");
  // The run is what is stored, for a command discovered before the change too.
  RecordsetPtr rs = c->Execute();
  EXPECT_EQ(rs->GetString(adClipString, -1, ",", ";", "NULL"), "6,new,1;");
  // A parameter the procedure no longer declares is refused by the run.
  auto stale = Procedure("Test_Defaults");
  stale->Parameters().Append(stale->CreateParameter("@B", adVarChar, adParamInput, 10, "x"));
  EXPECT_EQ(Caught([&] { stale->Execute(); }).number(), errors::kProvider);
  // Discovery answers the new declaration from then on.
  auto next = Procedure("Test_Defaults");
  EXPECT_EQ(next->Parameters()["@D"].Size(), 3);
  EXPECT_EQ(next->Parameters().Count(), 3);
  EXPECT_EQ(Caught([&] { next->Parameters()["@B"]; }).number(), errors::kItemNotFound);
}

TEST_F(CatalogueChangesTest, AProcedureRemovedIsNotFoundAnyMore) {
  EXPECT_EQ(Answer("Test_Answer"), "one;");
  db().Exec("DELETE FROM sys_procedures WHERE name = 'Test_Answer'");
  automation::Error e = Caught([&] { Answer("Test_Answer"); });
  EXPECT_EQ(e.number(), errors::kProvider);
  EXPECT_NE(e.description().find("Could not find stored procedure"), std::string::npos)
      << e.description();
  Store("Test_Answer", "", "SELECT 'back' AS A;", true);
  EXPECT_EQ(Answer("Test_Answer"), "back;");
}

// A parameter that another connection declared since this thread's
// connection last read the procedure is found by name at once, on the next
// command, and a name that is declared nowhere is still refused.
TEST_F(CatalogueChangesTest, AParameterDeclaredElsewhereIsFoundAtTheNextCommand) {
  Store("Test_Args", "@A INT = 1", "SELECT @A AS A;", true);
  EXPECT_EQ(Answer("Test_Args"), "1;");  // read, and kept by this thread's connection
  Store("Test_Args", "@A INT = 1, @B VARCHAR(10) = NULL", "SELECT @A || '/' || @B AS AB;");
  auto cmd = Procedure("Test_Args");
  cmd->Parameters()["@B"].Value("two");
  RecordsetPtr rs = cmd->Execute();
  EXPECT_EQ(rs->GetString(adClipString, -1, ",", ";", "NULL"), "1/two;");
  auto other = Procedure("Test_Args");
  EXPECT_EQ(Caught([&] { other->Parameters()["@C"]; }).number(), errors::kItemNotFound);
}

TEST_F(CatalogueChangesTest, ANewPasswordHoldsForEveryConnectionThatOpensAfter) {
  const std::string old_login = ConnectionString();
  SaveItem("before", old_login);  // this thread's connection logs in with it
  const std::string new_password = sqlserver::GeneratePassword();
  sqlserver::SetLogin(Dir().string(), db().catalog(), db().uid(), new_password);
  const std::string new_login = WithPassword(new_password);

  OnNewThread([&] {
    automation::Error refused = Caught([&] { SaveItem("old password", old_login); });
    EXPECT_EQ(refused.number(), errors::kLoginFailed) << refused.description();
    EXPECT_EQ(refused.description().find(db().password()), std::string::npos);
  });
  EXPECT_EQ(Items(), "before");
  OnNewThread([&] { SaveItem("new password", new_login); });
  EXPECT_EQ(Items(), "before,new password");
  // In an activity: a second connection string with the old password is
  // refused, though the catalogue's connection is open already.
  OnNewThread([&] {
    complus::Activity activity;
    SaveItem("in activity", new_login);
    EXPECT_EQ(Caught([&] { SaveItem("alias", old_login); }).number(), errors::kLoginFailed);
    activity.context()->SetAbort();
  });
  EXPECT_EQ(Items(), "before,new password");
  // The connection this thread keeps idle for the old string serves each
  // call as a new one would: the old password is refused on its next call,
  // with nothing written, and the new one goes on.
  automation::Error pooled = Caught([&] { SaveItem("pooled", old_login); });
  EXPECT_EQ(pooled.number(), errors::kLoginFailed) << pooled.description();
  SaveItem("pooled, new password", new_login);
  EXPECT_EQ(Items(), "before,new password,pooled, new password");
  // Changed back, the old password serves on the same connection again.
  sqlserver::SetLogin(Dir().string(), db().catalog(), db().uid(), db().password());
  SaveItem("changed back", old_login);
  EXPECT_EQ(Items(), "before,new password,pooled, new password,changed back");
}

TEST_F(CatalogueChangesTest, ARemovedLoginIsRefusedAndOneMadeAgainIsCheckedAgain) {
  SaveItem("before");
  db().Exec("DELETE FROM sys_logins");
  OnNewThread(
      [&] { EXPECT_EQ(Caught([&] { SaveItem("removed"); }).number(), errors::kLoginFailed); });
  // The same password again: a new salt, so a new stored hash to verify.
  sqlserver::SetLogin(Dir().string(), db().catalog(), db().uid(), db().password());
  OnNewThread([&] { SaveItem("made again"); });
  const std::string wrong = WithPassword("not the password");
  OnNewThread(
      [&] { EXPECT_EQ(Caught([&] { SaveItem("wrong", wrong); }).number(), errors::kLoginFailed); });
  EXPECT_EQ(Items(), "before,made again");
}

}  // namespace
}  // namespace zv::ado
