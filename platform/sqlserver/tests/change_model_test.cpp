// What a connection runs when the catalogue changes under it: every call runs
// the text that the catalogue holds in the read it runs in, whoever changed it
// and whenever; a call is all or nothing through any change; a read starts
// again only when its text really changed; a statement is never left stepped;
// a connection that rechecks its login refuses an old password at the next
// command.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/automation/conversions.h"
#include "platform/sqlserver/catalogue.h"
#include "platform/sqlserver/server.h"
#include "tests/fixture.h"

namespace zv::sqlserver {
namespace {

using automation::Variant;
using zv::testing::Caught;

class ChangeModelTest : public zv::testing::DatabaseTest {
 protected:
  zv::testing::DatabaseOptions Options() override { return zv::testing::ServerTestData(); }
  Login TheLogin() const { return {Dir().string(), db().catalog(), db().uid(), db().password()}; }
  std::unique_ptr<Connection> Open() const { return Connection::Open(TheLogin()); }

  // Writes a procedure's row from the fixture's own connection, as an
  // operator's shell or a later schema would: added when it is not there.
  void Store(const std::string& name, const std::string& params, const std::string& body) {
    const std::string n = Quoted(name), p = Quoted(params), b = Quoted(body);
    db().Exec("INSERT INTO sys_procedures (name, params, body) VALUES (" + n + ", " + p + ", " + b +
              ") ON CONFLICT (name) DO UPDATE SET params = " + p + ", body = " + b);
  }
  static std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
  }
  std::string Logged() const {
    return db().QueryValue(
        "SELECT coalesce(group_concat(Msg), '') FROM (SELECT Msg FROM Log ORDER BY pkLogID)");
  }
  // The first value of the call's first row as text ("" for no row).
  static std::string Answer(Connection& c, const std::string& procedure,
                            std::vector<Argument> arguments = {}) {
    Result r = c.ExecuteProcedure(procedure, arguments);
    return r.RowCount() == 0 ? "" : automation::ToText(r.values[0]);
  }
};

// sqlite3 user functions the tests register on a connection of theirs.
void SleepMs(sqlite3_context* context, int, sqlite3_value** argv) {
  std::this_thread::sleep_for(std::chrono::milliseconds(sqlite3_value_int(argv[0])));
  sqlite3_result_int(context, 0);
}
void Count(sqlite3_context* context, int, sqlite3_value**) {
  auto* calls = static_cast<std::atomic<int>*>(sqlite3_user_data(context));
  sqlite3_result_int(context, ++*calls);
}

// A body that writes and then fails in a statement that reaches no table,
// while another connection fixes the failing statement or removes the
// procedure: the call fails, and nothing of it stays; the write never runs a
// second time, neither as the old text nor as the new one.
TEST_F(ChangeModelTest, ACallThatFailsAfterItsWriteLeavesNothingWhateverChangesMeanwhile) {
  const char* const kFailing =
      "INSERT INTO Log (Msg) VALUES (@M);\n"
      "SELECT zv_sleep(400) + abs(-9223372036854775807 - 1) AS Never;";
  const struct Case {
    const char* what;
    const char* change;  // run by another connection while the call runs
  } cases[] = {
      {"fixed meanwhile",
       "UPDATE sys_procedures SET body = 'INSERT INTO Log (Msg) VALUES (@M); SELECT 1 AS Ok;' "
       "WHERE name = 'Test_Fails'"},
      {"removed meanwhile", "DELETE FROM sys_procedures WHERE name = 'Test_Fails'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Store("Test_Fails", "@M VARCHAR(50)", kFailing);
    db().Exec("DELETE FROM Log");
    auto connection = Open();
    ASSERT_EQ(sqlite3_create_function(connection->handle(), "zv_sleep", 1, SQLITE_UTF8, nullptr,
                                      SleepMs, nullptr, nullptr),
              SQLITE_OK);
    std::thread other([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      db().Exec(c.change);  // waits while the call holds the write lock
    });
    const automation::Error e = Caught([&] {
      connection->ExecuteProcedure("Test_Fails", std::vector<Argument>{{"@M", Variant("once")}});
    });
    other.join();
    EXPECT_NE(e.description().find("integer overflow"), std::string::npos) << e.description();
    EXPECT_EQ(Logged(), "");
  }
  // Fixed, the next call writes once.
  Store("Test_Fails", "@M VARCHAR(50)", "INSERT INTO Log (Msg) VALUES (@M); SELECT 1 AS Ok;");
  auto connection = Open();
  EXPECT_EQ(Answer(*connection, "Test_Fails", {{"@M", Variant("fixed")}}), "1");
  EXPECT_EQ(Logged(), "fixed");
}

// A write that fails after it wrote, in a statement that reaches no table:
// nothing of the call stays, on its own or inside a caller's transaction,
// where the rest of the transaction goes on.
TEST_F(ChangeModelTest, AStatementThatFailsAfterAWriteUndoesTheCallOnlyAndWholly) {
  Store("Test_WriteThenJson", "@M VARCHAR(50), @J VARCHAR(50)",
        "INSERT INTO Log (Msg) VALUES (@M);\nSELECT json(@J) AS J;");
  auto connection = Open();
  auto call = [&](const char* message, const char* json) {
    return connection->ExecuteProcedure(
        "Test_WriteThenJson",
        std::vector<Argument>{{"@M", Variant(message)}, {"@J", Variant(json)}});
  };
  // On its own.
  Caught([&] { call("alone", "{not json"); });
  EXPECT_EQ(Logged(), "");
  // Inside a transaction: the failed call's row goes, the others commit.
  connection->Begin();
  call("first", "{}");
  Caught([&] { call("failed", "{not json"); });
  call("last", "[]");
  connection->Commit();
  EXPECT_EQ(Logged(), "first,last");
}

// A one-statement write is replaced by one that writes twice and fails at
// its second statement. This connection learns of the change through a read
// of another procedure first, so the entry it keeps is stale when it calls
// the write: the road is chosen from the text stored, and the call's first
// write does not stay.
TEST_F(ChangeModelTest, TheRoadOfAWriteIsChosenFromTheTextThatRuns) {
  Store("Test_Note", "", "INSERT INTO Log (Msg) VALUES ('a');");
  Store("Test_Answer", "", "SELECT Msg FROM Log ORDER BY pkLogID DESC LIMIT 1;");
  db().Exec("INSERT INTO Item (pkItemID, Name) VALUES (1, 'taken')");
  auto connection = Open();
  connection->ExecuteProcedure("Test_Note", {});
  Store("Test_Note", "",
        "INSERT INTO Log (Msg) VALUES ('b1');\n"
        "INSERT INTO Item (pkItemID, Name) VALUES (2, 'taken');");
  EXPECT_EQ(Answer(*connection, "Test_Answer"), "a");
  const automation::Error e = Caught([&] { connection->ExecuteProcedure("Test_Note", {}); });
  EXPECT_NE(e.description().find("UNIQUE"), std::string::npos) << e.description();
  EXPECT_EQ(Logged(), "a");
}

// The connection's own DELETE of every stored procedure, which SQLite would
// carry out without a row-by-row delete, is seen like any other change.
TEST_F(ChangeModelTest, TheConnectionsOwnDeleteOfEveryProcedureIsSeen) {
  Store("Test_Answer", "", "SELECT 'one' AS A;");
  Store("Test_Clear", "", "DELETE FROM sys_procedures;");
  auto connection = Open();
  EXPECT_EQ(Answer(*connection, "Test_Answer"), "one");
  connection->ExecuteProcedure("Test_Clear", {});
  EXPECT_EQ(db().QueryValue("SELECT count(*) FROM sys_procedures"), "0");
  const automation::Error e = Caught([&] { Answer(*connection, "Test_Answer"); });
  EXPECT_NE(e.description().find("Could not find stored procedure 'Test_Answer'"),
            std::string::npos)
      << e.description();
}

// A body with no statement, later given one by another connection, runs the
// statement on every connection that ran it empty.
TEST_F(ChangeModelTest, AnEmptyBodyFilledLaterRunsWhatItHolds) {
  Store("Test_Empty", "", "-- nothing yet");
  auto connection = Open();
  EXPECT_FALSE(connection->ExecuteProcedure("Test_Empty", {}).has_rows);
  Store("Test_Empty", "", "SELECT 'filled' AS A;");
  EXPECT_EQ(Answer(*connection, "Test_Empty"), "filled");
  Store("Test_Empty", "", "-- emptied again");
  EXPECT_FALSE(connection->ExecuteProcedure("Test_Empty", {}).has_rows);
}

// Another connection writes data, not procedures, before each read: the
// read looks inside the read it has begun, finds its text unchanged and goes
// on, so its statement runs once per call.
TEST_F(ChangeModelTest, AReadStartsAgainOnlyWhenItsTextChanged) {
  Store("Test_Counted", "", "SELECT zv_count() AS N FROM Log LIMIT 1;");
  db().Exec("INSERT INTO Log (Msg) VALUES ('seed')");
  auto connection = Open();
  std::atomic<int> calls{0};
  ASSERT_EQ(sqlite3_create_function(connection->handle(), "zv_count", 0, SQLITE_UTF8, &calls, Count,
                                    nullptr, nullptr),
            SQLITE_OK);
  for (int i = 0; i < 10; ++i) {
    db().Exec("INSERT INTO Log (Msg) VALUES ('data " + std::to_string(i) + "')");
    connection->ExecuteProcedure("Test_Counted", {});
  }
  EXPECT_EQ(calls.load(), 10);
  // A real change: the old text stops at its first step, which began the
  // read, and the new text runs once in that read.
  Store("Test_Counted", "", "SELECT zv_count() + 1000 AS N FROM Log LIMIT 1;");
  EXPECT_EQ(Answer(*connection, "Test_Counted"), "1012");
  EXPECT_EQ(calls.load(), 12);
}

// While another connection rewrites a body many times, each rewrite
// committed with a marker row, every read answers the text version its own
// read holds: the version in the body and the newest marker it sees agree.
TEST_F(ChangeModelTest, UnderFastChangesEveryReadRunsTheTextItsReadHolds) {
  auto body = [](int version) {
    const std::string v = std::to_string(version);
    return "SELECT " + v + " AS V, (SELECT max(CAST(Msg AS INTEGER)) FROM Log) AS M;";
  };
  Store("Test_Versioned", "", body(0));
  db().Exec("INSERT INTO Log (Msg) VALUES ('0')");
  constexpr int kReaders = 6;
  constexpr int kChanges = 4000;
  std::atomic<bool> done{false};
  std::atomic<int> ready{0}, reads{0}, mismatches{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r) {
    readers.emplace_back([&] {
      auto connection = Open();
      ++ready;
      // While the writer writes, and at least a few times whatever the
      // machine's load lets this thread run meanwhile.
      for (int mine = 0; !done.load() || mine < 50; ++mine) {
        Result row = connection->ExecuteProcedure("Test_Versioned", {});
        ++reads;
        if (row.RowCount() != 1 ||
            automation::ToText(row.values[0]) != automation::ToText(row.values[1]))
          ++mismatches;
      }
    });
  }
  // Every reader is logged in before the changes begin.
  while (ready.load() < kReaders) std::this_thread::yield();
  // The writer changes as fast as it can: its commits are not synced.
  sqlite3* writer = OpenCatalogueFile(db().catalogue_path().string(), false);
  auto write = [&](const std::string& sql) {
    EXPECT_EQ(sqlite3_exec(writer, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(writer);
  };
  write("PRAGMA synchronous=OFF");
  for (int version = 1; version <= kChanges; ++version) {
    write("BEGIN IMMEDIATE; UPDATE sys_procedures SET body = " + Quoted(body(version)) +
          " WHERE name = 'Test_Versioned'; INSERT INTO Log (Msg) VALUES ('" +
          std::to_string(version) + "'); COMMIT;");
  }
  sqlite3_close(writer);
  done = true;
  for (std::thread& t : readers) t.join();
  EXPECT_GT(reads.load(), kReaders);
  EXPECT_EQ(mismatches.load(), 0) << "of " << reads.load() << " reads";
}

// The check made right after a statement's first step fails (the login it
// checks again is refused; the stored procedures cannot be read): the call
// fails, and its statement is reset, so the next call binds and reads anew.
TEST_F(ChangeModelTest, AStatementIsResetWhenTheCheckAfterItsFirstStepFails) {
  const std::string other_password = GeneratePassword();
  const struct Case {
    const char* what;
    std::function<void()> spoil, mend;
  } cases[] = {
      {"the login is refused",
       [&] { SetLogin(Dir().string(), db().catalog(), db().uid(), other_password); },
       [&] { SetLogin(Dir().string(), db().catalog(), db().uid(), db().password()); }},
      {"the procedures cannot be read",
       [&] { db().Exec("ALTER TABLE sys_procedures RENAME TO sys_procedures_away"); },
       [&] { db().Exec("ALTER TABLE sys_procedures_away RENAME TO sys_procedures"); }},
  };
  db().Exec("INSERT INTO Item (pkItemID, Name) VALUES (1, 'one'), (2, 'two'), (3, 'three')");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto connection = Open();
    connection->RecheckLogin(TheLogin());
    auto name_of = [&](int key) {
      return Answer(*connection, "Test_ItemLoad", {{"@Key", Variant(key)}});
    };
    EXPECT_EQ(name_of(1), "1");
    c.spoil();
    Caught([&] { name_of(1); });
    c.mend();
    EXPECT_EQ(name_of(2), "2");
    EXPECT_EQ(name_of(3), "3");
  }
}

// A connection that rechecks its login (as a pool's do) refuses a changed
// password at its next command, a procedure's or a text's, with the login
// error and nothing written; one that does not goes on as it was logged in.
TEST_F(ChangeModelTest, OnlyAConnectionThatRechecksItsLoginRefusesAChangedPassword) {
  auto pooled = Open();
  pooled->RecheckLogin(TheLogin());
  auto held = Open();
  const std::vector<Argument> note{{"@Msg", Variant("x")}};
  SetLogin(Dir().string(), db().catalog(), db().uid(), GeneratePassword());
  const automation::Error by_procedure =
      Caught([&] { pooled->ExecuteProcedure("Test_LogWrite", note); });
  EXPECT_EQ(by_procedure.number(), kLoginError) << by_procedure.description();
  const automation::Error by_text =
      Caught([&] { pooled->ExecuteText("SELECT count(*) AS N FROM Log", {}); });
  EXPECT_EQ(by_text.number(), kLoginError) << by_text.description();
  EXPECT_EQ(Logged(), "");
  held->ExecuteProcedure("Test_LogWrite", std::vector<Argument>{{"@Msg", Variant("held")}});
  EXPECT_EQ(Logged(), "held");
  // Set back, the same connection serves again.
  SetLogin(Dir().string(), db().catalog(), db().uid(), db().password());
  EXPECT_EQ(pooled->ExecuteText("SELECT count(*) AS N FROM Log", {}).values.at(0), Variant(1));
  pooled->ExecuteProcedure("Test_LogWrite", std::vector<Argument>{{"@Msg", Variant("pooled")}});
  EXPECT_EQ(Logged(), "held,pooled");
}

}  // namespace
}  // namespace zv::sqlserver
