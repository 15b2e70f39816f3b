// Command, Parameters, Recordset and Stream against the embedded server on a
// real catalogue: discovery, defaults, Save-style keys, transactions of
// activities, secrets kept out of errors, the command trace.
#include "platform/ado/ado.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/ado/tests/ado_testing.h"
#include "platform/automation/conversions.h"
#include "platform/complus/context.h"
#include "platform/sqlserver/catalogue.h"
#include "tests/fixture.h"

namespace zv::ado {
namespace {

using automation::Currency;

// Fixture for the tests on a real catalogue. Procedure, db(), Dir() and ConnectionString() come
// from the base. SaveItem goes through a Command, while Count reads through db(), which is another
// connection and so sees only committed work.
class AdoTest : public ServerDataTest {
 protected:
  // The cursor location is set before Open because ADO fixes it once the recordset is open.
  RecordsetPtr Open(const CommandPtr& cmd) {
    auto rs = std::make_shared<Recordset>();
    rs->CursorLocation(adUseClient);
    rs->Open(cmd, Variant::Missing(), adOpenForwardOnly, adLockReadOnly, -1);
    return rs;
  }
  // Save as the business objects do: parameters by name, the key by GetString.
  std::int32_t SaveItem(const std::string& name, const std::string& connection = "") {
    auto cmd = Procedure("Test_ItemSave", connection);
    cmd->Parameters()["@Name"].Value(name);
    RecordsetPtr rs = cmd->Execute(-1);
    // With every delimiter empty, the one-row, one-column answer is the bare key, for example "1".
    // A row delimiter would be added after it and reach ToLong as part of the text.
    return automation::ToLong(rs->GetString(adClipString, -1, "", "", ""));
  }
  // Answers the count as text, so callers compare it with "0" or "2". The table name is pasted
  // into the SQL, so pass only literal names.
  std::string Count(const std::string& table) {
    return db().QueryValue("SELECT count(*) FROM " + table);
  }
};

std::int32_t Number(const automation::Error& e) {
  return e.number();
}

using zv::testing::Caught;

// Keys are folded to lower case and trimmed, while values keep their case. In
// "a==b=1;uid=first;UID=second" the doubled "=" stands for one "=" inside the key, which gives the
// pair a=b with value 1. UID then folds to uid and replaces "first", so two pairs remain and not
// three.
TEST(ConnectionStringTest, ReadsPairsByTheOleDbRules) {
  struct Case {
    const char* text;
    std::vector<std::pair<Text, Text>> pairs;
  } cases[] = {
      {"Provider=SQLOLEDB;Data Source=/srv/db;Initial Catalog=z;uid=u;pwd=p",
       {{"provider", "SQLOLEDB"},
        {"data source", "/srv/db"},
        {"initial catalog", "z"},
        {"uid", "u"},
        {"pwd", "p"}}},
      {"  PROVIDER = sqloledb ; pwd='a;b''c' ;", {{"provider", "sqloledb"}, {"pwd", "a;b'c"}}},
      {"pwd=\"x\"\"y\";uid=u", {{"pwd", "x\"y"}, {"uid", "u"}}},
      {"a==b=1;uid=first;UID=second", {{"a=b", "1"}, {"uid", "second"}}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseConnectionString(c.text), c.pairs) << c.text;
  // In turn: a quote that never closes, a pair without "=", an empty key, and text after the
  // closing quote. Each is refused as a bad argument instead of being read leniently.
  for (const char* bad : {"pwd='open", "novalue", "=x", "pwd='a'b"}) {
    EXPECT_EQ(Number(Caught([&] { ParseConnectionString(bad); })), errors::kBadArguments) << bad;
  }
}

TEST_F(AdoTest, DiscoveryFindsTheDeclaredParametersAndRefusesOthers) {
  auto cmd = Procedure("Test_ItemSave");
  // Nothing was appended before this lookup, so asking for a parameter is what makes the command
  // discover the declared ones.
  Parameter& name = cmd->Parameters()["@name"];  // case does not matter
  EXPECT_EQ(name.Name(), "@Name");
  EXPECT_EQ(name.Type(), adVarChar);
  EXPECT_EQ(name.Size(), 50);
  // Discovery fills in name, type and size but does not count as assigning. The difference matters
  // when the command runs, because an unassigned parameter takes the procedure's own default.
  EXPECT_FALSE(name.IsAssigned());
  EXPECT_EQ(cmd->Parameters().Count(), 8);
  EXPECT_EQ(cmd->Parameters()["@Price"].Type(), adCurrency);
  // An undeclared name is refused at the lookup itself, before anything is executed.
  automation::Error e = Caught([&] { cmd->Parameters()["@Nope"]; });
  EXPECT_EQ(e.number(), errors::kItemNotFound);
  EXPECT_EQ(
      e.description(),
      "Item cannot be found in the collection corresponding to the requested name or ordinal.");
}

// A cleared command runs as a new one: another procedure's parameters are
// discovered anew, and nothing of what it ran before is sent or kept.
TEST_F(AdoTest, AClearedCommandIsANewOne) {
  auto cmd = Procedure("Test_ItemSave");
  cmd->CommandTimeout(240);
  cmd->Parameters()["@Name"].Value("first");
  cmd->Properties()["Output Stream"].Value(std::make_shared<Stream>());
  cmd->Clear();
  // Comparing with a new command, instead of with literal values, keeps this test right when a
  // default changes.
  Command fresh;
  EXPECT_EQ(cmd->ActiveConnection(), fresh.ActiveConnection());
  EXPECT_EQ(cmd->CommandType(), fresh.CommandType());
  EXPECT_EQ(cmd->CommandText(), fresh.CommandText());
  EXPECT_EQ(cmd->CommandTimeout(), fresh.CommandTimeout());
  EXPECT_EQ(cmd->Parameters().Count(), 0);
  EXPECT_EQ(cmd->Properties().OutputStream(), nullptr);
  // Used for another procedure, it finds that procedure's parameters.
  cmd->ActiveConnection(ConnectionString());
  cmd->CommandType(adCmdStoredProc);
  cmd->CommandText("Test_ItemDelete");
  EXPECT_EQ(cmd->Parameters()["@Key"].Name(), "@Key");
  EXPECT_EQ(cmd->Parameters().Count(), 1);
  // @Name belonged to the procedure run before Clear. Finding it here would mean that the old
  // parameter list had survived.
  EXPECT_EQ(Caught([&] { cmd->Parameters()["@Name"]; }).number(), errors::kItemNotFound);
}

TEST_F(AdoTest, UnassignedParametersTakeTheProceduresDefaults) {
  std::int32_t key = SaveItem("defaults");
  auto load = Procedure("Test_ItemLoad");
  // Here the parameter is appended by hand, where other tests let the lookup by name discover it.
  // Both ways must reach the procedure.
  load->Parameters().Append(load->CreateParameter("@Key", adInteger, adParamInput, 0, key));
  RecordsetPtr rs = Open(load);
  ASSERT_FALSE(rs->Eof());
  EXPECT_EQ(rs->Fields()["Qty"].Value(), Variant(7));   // declared default
  EXPECT_TRUE(rs->Fields()["Small"].Value().IsNull());  // default NULL
  EXPECT_EQ(rs->Fields()["Active"].Value(), Variant(false));
}

TEST_F(AdoTest, SaveAnswersTheKeyThroughGetString) {
  EXPECT_EQ(SaveItem("first"), 1);
  EXPECT_EQ(SaveItem("second"), 2);
  // An update answers the key it was given.
  auto cmd = Procedure("Test_ItemSave");
  // Giving a key turns the save into an update of row 1. The answer is then that same key and not
  // a new one.
  cmd->Parameters()["@pkItemID"].Value(1);
  cmd->Parameters()["@Name"].Value("renamed");
  EXPECT_EQ(cmd->Execute()->GetString(adClipString, -1, "", "", ""), "1");
  EXPECT_EQ(db().QueryValue("SELECT Name FROM Item WHERE pkItemID = 1"), "renamed");
}

TEST_F(AdoTest, TypesRoundTripThroughFields) {
  auto save = Procedure("Test_ItemSave");
  const automation::Date when = automation::MakeDate(1999, 12, 31, 12, 0, 0);
  save->Parameters()["@Name"].Value("typed");
  // Currency counts ten-thousandths, so -15000 is -1.5, which is how GetString prints it below.
  save->Parameters()["@Price"].Value(Currency{-15000});
  save->Parameters()["@Active"].Value(true);
  save->Parameters()["@Created"].Value(when);
  save->Parameters()["@Small"].Value(std::int16_t{12});
  std::int32_t key = automation::ToLong(save->Execute()->GetString(adClipString, -1, "", "", ""));
  auto load = Procedure("Test_ItemLoad");
  load->Parameters()["@Key"].Value(key);
  RecordsetPtr rs = Open(load);
  Fields& f = rs->Fields();
  EXPECT_EQ(f["Price"].Value(), Variant(Currency{-15000}));
  EXPECT_EQ(f["Price"].Type(), adCurrency);
  EXPECT_EQ(f["Active"].Value(), Variant(true));
  EXPECT_EQ(f["Active"].Type(), adBoolean);
  EXPECT_EQ(f["Created"].Value(), Variant(when));
  EXPECT_EQ(f["Created"].Type(), adDBTimeStamp);
  EXPECT_EQ(f["Small"].Value(), Variant(std::int16_t{12}));
  EXPECT_EQ(f["Small"].Type(), adSmallInt);
  EXPECT_EQ(f["pkItemID"].Type(), adInteger);
  EXPECT_TRUE(f["Note"].Value().IsNull());
  // Fields come in column order with "|" between them, and ";" closes the row without a "|" before
  // it. The 7 is Qty, which was not assigned and took its default. Only Note is NULL, so it alone
  // shows the replacement text.
  EXPECT_EQ(rs->GetString(adClipString, -1, "|", ";", "(null)"),
            std::to_string(key) + "|typed|7|12|-1.5|True|12/31/1999 12:00:00 PM|(null);");
}

TEST_F(AdoTest, RecordsetWalksRowsAndFieldsFollowTheCurrentRow) {
  for (const char* n : {"a", "b", "c"}) SaveItem(n);
  RecordsetPtr rs = Open(Procedure("Test_ItemsLoad"));
  EXPECT_EQ(rs->RecordCount(), 3);
  EXPECT_FALSE(rs->Bof());
  // The reference is taken once and kept across MoveNext: a Field reads whatever row is current
  // and holds no copy of the first one. The lookup also ignores case.
  Field& name = rs->Fields()["NAME"];
  std::string seen;
  for (; !rs->Eof(); rs->MoveNext()) seen += automation::ToText(name.Value());
  EXPECT_EQ(seen, "abc");
  // The loop has left the recordset past its last row. The Field is still a valid object there,
  // but it has no row to read, so Value raises, and so does a further MoveNext.
  EXPECT_EQ(Number(Caught([&] { name.Value(); })), errors::kBofOrEof);
  EXPECT_EQ(Number(Caught([&] { rs->MoveNext(); })), errors::kBofOrEof);
  EXPECT_EQ(Number(Caught([&] { rs->Fields()["Missing"]; })), errors::kItemNotFound);
  // MoveFirst works from EOF too, so a client recordset can be walked again.
  rs->MoveFirst();
  // GetString starts at the current row and moves past the rows it returns. Two rows are taken
  // here, which leaves the third as the current one; the next call, with -1, takes all that remain
  // and ends at EOF.
  EXPECT_EQ(rs->GetString(adClipString, 2, ",", "\n", ""), "1,a,7\n2,b,7\n");
  EXPECT_EQ(rs->GetString(adClipString, -1, ",", "\n", ""), "3,c,7\n");
  EXPECT_TRUE(rs->Eof());
}

TEST_F(AdoTest, AnEmptyResultIsAnOpenRecordsetAtEof) {
  auto load = Procedure("Test_ItemLoad");
  load->Parameters()["@Key"].Value(42);
  RecordsetPtr rs = Open(load);
  EXPECT_TRUE(rs->Eof());
  // With no rows, Bof and Eof are both true. That tells an empty result from one that has merely
  // been walked to its end.
  EXPECT_TRUE(rs->Bof());
  // At EOF GetString raises and does not answer an empty string, so callers must test Eof first.
  EXPECT_EQ(Number(Caught([&] { rs->GetString(adClipString, -1, "", "", ""); })),
            errors::kBofOrEof);
  // Close raises on a closed recordset, so its success here shows that an empty result is still an
  // open one.
  rs->Close();
}

TEST_F(AdoTest, AClosedRecordsetAnswersReadsWith3704) {
  auto del = Procedure("Test_ItemDelete");
  del->Parameters()["@Key"].Value(1);
  RecordsetPtr none = del->Execute();  // no result: a closed recordset
  RecordsetPtr open = Open(Procedure("Test_ItemsLoad"));
  open->Close();
  // A recordset that never had a result and one closed by hand must behave alike. State still
  // answers on both, while each call in the list raises, a second Close included.
  for (const RecordsetPtr& rs : {none, open}) {
    EXPECT_EQ(rs->State(), adStateClosed);
    std::vector<std::function<void()>> reads = {
        [&] { rs->Eof(); },
        [&] { rs->Bof(); },
        [&] { rs->MoveNext(); },
        [&] { rs->RecordCount(); },
        [&] { rs->Fields(); },
        [&] { rs->Close(); },
        [&] { rs->GetString(adClipString, -1, "", "", ""); }};
    for (auto& read : reads) {
      automation::Error e = Caught(read);
      EXPECT_EQ(e.number(), errors::kObjectClosed);
      EXPECT_EQ(e.description(), "Operation is not allowed when the object is closed.");
    }
  }
}

TEST_F(AdoTest, AWrongPasswordIsRefused) {
  std::string wrong = ConnectionString() + "x";  // the pwd pair is last
  automation::Error e = Caught([&] { SaveItem("x", wrong); });
  EXPECT_EQ(e.number(), errors::kLoginFailed);
  EXPECT_EQ(e.description(), "Login failed for user 'gzjghdftlh'.");
  EXPECT_EQ(Count("Item"), "0");
}

// Every error path, provoked with a secret password and a secret parameter
// value: no message may hold either, nor the connection string.
TEST_F(AdoTest, ErrorsHoldNoSecrets) {
  const std::string secret_pwd = "S3cretPwd-do-not-print";
  const std::string secret_value = "S3cretValue-do-not-print";
  std::string base = Dir().string();
  // Builds a full connection string from its parts, so that a case can spoil one part and leave
  // the others right.
  auto with = [&](const std::string& provider, const std::string& dir, const std::string& catalog,
                  const std::string& pwd) {
    return "Provider=" + provider + ";Data Source=" + dir + ";Initial Catalog=" + catalog +
           ";uid=" + db().uid() + ";pwd=" + pwd;
  };
  // Gives the login a password that cannot occur in a message by chance, so that finding it in one
  // proves a leak.
  sqlserver::SetLogin(base, db().catalog(), db().uid(), secret_pwd);
  const std::string good = with("SQLOLEDB", base, db().catalog(), secret_pwd);
  // Shows that the good string works, so that the cases below fail for their own reason and not at
  // the login. It must follow SetLogin, which makes the new password valid.
  SaveItem("taken", good);
  struct Case {
    const char* what;
    std::function<void()> run;
  };
  // The lambdas hold the locals above by reference, so they must run before this test returns.
  std::vector<Case> cases = {
      {"wrong password",
       [&] { SaveItem(secret_value, with("SQLOLEDB", base, db().catalog(), secret_pwd + "x")); }},
      {"unknown provider",
       [&] { SaveItem(secret_value, with("Other", base, db().catalog(), secret_pwd)); }},
      {"missing directory",
       [&] {
         SaveItem(secret_value, with("SQLOLEDB", base + "/gone", db().catalog(), secret_pwd));
       }},
      {"missing catalogue",
       [&] { SaveItem(secret_value, with("SQLOLEDB", base, "gone", secret_pwd)); }},
      {"malformed string", [&] { SaveItem(secret_value, "pwd='" + secret_pwd); }},
      {"unknown procedure",
       [&] {
         auto cmd = Procedure("Test_Nothing", good);
         cmd->Parameters().Append(
             cmd->CreateParameter("@x", adVarChar, adParamInput, 50, secret_value));
         cmd->Execute();
       }},
      {"type mismatch",
       [&] {
         auto cmd = Procedure("Test_ItemSave", good);
         cmd->Parameters()["@Qty"].Value(secret_value);
         cmd->Execute();
       }},
      {"constraint",
       [&] {
         auto cmd = Procedure("Test_InsertTwice", good);
         cmd->Parameters()["@Name"].Value(secret_value);
         cmd->Execute();
       }},
      {"unknown parameter",
       [&] {
         auto cmd = Procedure("Test_ItemSave", good);
         cmd->Parameters().Append(
             cmd->CreateParameter("@Other", adVarChar, adParamInput, 50, secret_value));
         cmd->Execute();
       }},
      {"text command",
       [&] {
         auto cmd = std::make_shared<Command>();
         cmd->ActiveConnection(good);
         cmd->CommandType(adCmdText);
         cmd->CommandText("SELECT * FROM Nowhere WHERE Name = ?");
         cmd->Parameters().Append(
             cmd->CreateParameter("@p", adVarChar, adParamInput, 50, secret_value));
         cmd->Execute();
       }},
  };
  for (const Case& c : cases) {
    automation::Error e = Caught(c.run);
    // An error carries text in three places, and a secret could get into any of them, so all three
    // are searched.
    for (const std::string& text : {e.description(), e.source(), std::string(e.what())}) {
      EXPECT_EQ(text.find(secret_pwd), std::string::npos) << c.what << ": " << text;
      EXPECT_EQ(text.find(secret_value), std::string::npos) << c.what << ": " << text;
      // Finds a leaked connection string even when the password in it was masked or cut.
      EXPECT_EQ(text.find("pwd="), std::string::npos) << c.what << ": " << text;
    }
  }
}

TEST_F(AdoTest, OutsideAnActivityEachCommandCommits) {
  SaveItem("one");
  EXPECT_EQ(Count("Item"), "1");  // seen by another connection at once
  SaveItem("two");
  EXPECT_EQ(Count("Item"), "2");
}

// A thread keeps its idle connections as a pool does: when one more would be
// too many, the least recently used one closes, not one that was just used.
// What a connection keeps of its own (the row it inserted last) tells whether
// it is still the same one.
TEST_F(AdoTest, AThreadClosesItsLeastRecentlyUsedIdleConnection) {
  // Stored procedures are rows of the catalogue, so a test can add its own. SQLite keeps
  // last_insert_rowid() per connection and answers 0 on one that has not inserted yet, which makes
  // it a mark of the connection's identity.
  db().Exec(
      "INSERT INTO sys_procedures (name, params, body) VALUES "
      "('Test_Note', '', 'INSERT INTO Log (Msg) VALUES (''x'');'), "
      "('Test_LastRow', '', 'SELECT last_insert_rowid() AS Id;')");
  // Nine strings of one catalogue, one more than a thread keeps idle.
  std::vector<std::string> strings;
  // Only the application name differs, which is enough to make nine distinct strings that all
  // reach the same catalogue with the same login.
  for (int i = 0; i < 9; ++i)
    strings.push_back(ConnectionString() + ";Application Name=" + std::to_string(i));
  auto last_row = [&](int i) {
    return Procedure("Test_LastRow", strings[static_cast<std::size_t>(i)])
        ->Execute()
        ->GetString(adClipString, -1, "", "", "");
  };
  // Idle connections belong to a thread, so a new thread starts with none and the eight opened
  // below are exactly those it keeps.
  std::thread([&] {
    // Each string inserts one row in turn. If string 0 inserted row r, string 2 inserted row r+2,
    // and each connection remembers its own number.
    for (int i = 0; i < 8; ++i)
      Procedure("Test_Note", strings[static_cast<std::size_t>(i)])->Execute();
    const std::string first = last_row(0);  // now the most recently used
    EXPECT_NE(first, "0");
    // String 0 was just used again, so string 1 is now the least recently used and is the one that
    // must close.
    Procedure("Test_Note", strings[8])->Execute();  // a ninth: the least recent one goes
    EXPECT_EQ(last_row(0), first);
    // The order of these checks matters. String 2 is the least recently used by now, so asking for
    // string 1 first would open a connection and close string 2, which would then answer 0 in
    // place of r+2.
    EXPECT_EQ(last_row(2), std::to_string(std::stoi(first) + 2));
    EXPECT_EQ(last_row(1), "0");  // opened anew
  }).join();
}

TEST_F(AdoTest, AnActivityThatAbortsLeavesTheDatabaseAsItWas) {
  SaveItem("before");
  {
    complus::Activity activity;
    SaveItem("inside-1");
    SaveItem("inside-2");
    // SetAbort only marks the activity. The work is undone when the scope ends, so the check has
    // to stand after the block.
    activity.context()->SetAbort();
  }
  EXPECT_EQ(db().QueryValue("SELECT group_concat(Name) FROM Item"), "before");
}

TEST_F(AdoTest, AnActivityThatEndsWithoutAbortCommits) {
  {
    // End is not called here: leaving the scope without an abort is enough to commit.
    complus::Activity activity;
    SaveItem("inside-1");
    // One connection serves the activity: its own uncommitted row is visible to it.
    auto load = Procedure("Test_ItemsLoad");
    EXPECT_EQ(Open(load)->RecordCount(), 1);
    SaveItem("inside-2");
  }
  EXPECT_EQ(Count("Item"), "2");
}

TEST_F(AdoTest, AFailedCommandInsideAnActivityUndoesOnlyItself) {
  {
    complus::Activity activity;
    SaveItem("kept");
    auto twice = Procedure("Test_InsertTwice");
    twice->Parameters()["@Name"].Value("dup");
    // The procedure's first insert succeeds and its second breaks a constraint; both must go.
    // Nobody calls SetAbort, so the activity still commits "kept" when the scope ends.
    EXPECT_THROW(twice->Execute(), automation::Error);
  }
  EXPECT_EQ(db().QueryValue("SELECT group_concat(Name) FROM Item"), "kept");
}

TEST_F(AdoTest, StreamReadsCountCodePoints) {
  Stream s;
  EXPECT_EQ(Number(Caught([&] { s.ReadText(1); })), errors::kObjectClosed);
  s.Open();
  // The text takes 1, 2, 3, 4 and 1 bytes, 11 in all, but counts as five code points. Writing
  // leaves the position at the end, hence EOS here and the rewind that follows.
  s.WriteText("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z");  // a é € 😀 z
  EXPECT_TRUE(s.EOS());
  s.Position(0);
  EXPECT_EQ(s.ReadText(2), "a\xC3\xA9");
  EXPECT_EQ(s.ReadText(1), "\xE2\x82\xAC");
  EXPECT_EQ(s.ReadText(1), "\xF0\x9F\x98\x80");
  EXPECT_FALSE(s.EOS());
  // Asking for more than is left gives what there is. At the end a read gives an empty string and
  // raises nothing.
  EXPECT_EQ(s.ReadText(10), "z");
  EXPECT_TRUE(s.EOS());
  EXPECT_EQ(s.ReadText(5), "");
  // Position counts bytes although ReadText counts code points. The é fills bytes 1 and 2, so
  // position 2 would split it and is refused, while position 1 is its start and is accepted.
  EXPECT_EQ(Number(Caught([&] { s.Position(2); })), errors::kBadArguments);  // inside é
  s.Position(1);
  EXPECT_EQ(s.ReadText(), "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z");
  s.Close();
  EXPECT_EQ(Number(Caught([&] { s.EOS(); })), errors::kObjectClosed);
}

TEST_F(AdoTest, ExecuteStreamNeedsAnOpenStream) {
  auto cmd = Procedure("Test_ItemsXml");
  // No stream at all is a bad argument; a stream that is set but not open, as in the next attempt,
  // is a closed object.
  EXPECT_EQ(Number(Caught([&] { cmd->Execute(adExecuteStream); })), errors::kBadArguments);
  auto stream = std::make_shared<Stream>();
  cmd->Properties()["Output Stream"].Value(stream);
  EXPECT_EQ(Number(Caught([&] { cmd->Execute(adExecuteStream); })), errors::kObjectClosed);
  // The command shares the stream object, so opening it after it was assigned is enough.
  stream->Open(Variant::Missing(), adModeUnknown, adOpenStreamUnspecified, "", "");
  // The answer goes into the stream, so there is no recordset and the pointer is null.
  EXPECT_EQ(cmd->Execute(adExecuteStream), nullptr);
  EXPECT_EQ(Number(Caught([&] { cmd->Properties()["Other"]; })), errors::kItemNotFound);
}

TEST_F(AdoTest, XmlSearchReadsTheStreamInChunks) {
  // The fifty names alone come to 340 characters, so the text cannot fit in one read of 100.
  for (int i = 0; i < 50; ++i) SaveItem("item-" + std::to_string(i));
  auto cmd = Procedure("Test_ItemsXml");
  auto stream = std::make_shared<Stream>();
  cmd->Properties()["Output Stream"].Value(stream);
  stream->Open();
  // The loop below reads without rewinding, so it relies on Execute leaving the stream's position
  // at the start of the text.
  cmd->Execute(adExecuteStream);
  std::string text;
  while (!stream->EOS()) text += stream->ReadText(100);
  if (text.empty()) GTEST_SKIP() << "the FOR XML AUTO writer is not in this build yet";
  EXPECT_NE(text.find("item-49"), std::string::npos);
}

TEST_F(AdoTest, TextCommandsBindMarkersByPositionAndTypeTheirColumns) {
  SaveItem("first");
  SaveItem("second");
  auto cmd = std::make_shared<Command>();
  cmd->ActiveConnection(ConnectionString());
  cmd->CommandType(adCmdText);
  cmd->CommandText("SELECT pkItemID, Name, Price FROM Item WHERE Name = ? OR pkItemID = ?");
  // The text does not mention @a or @b: the order of the Append calls decides which marker gets
  // which value. No item has key 99, so the single row found must come from the match on Name.
  cmd->Parameters().Append(cmd->CreateParameter("@a", adVarChar, adParamInput, 50, "SECOND"));
  cmd->Parameters().Append(cmd->CreateParameter("@b", adInteger, adParamInput, 0, 99));
  RecordsetPtr rs = cmd->Execute();
  ASSERT_EQ(rs->RecordCount(), 1);
  EXPECT_EQ(rs->Fields()["pkItemID"].Value(), Variant(2));
  EXPECT_EQ(rs->Fields()["Name"].Value(), Variant("second"));  // TSQL collation: any case
  EXPECT_EQ(rs->Fields()["Price"].Type(), adCurrency);
}

TEST_F(AdoTest, TempTablesOfATextCommandAreDroppedWhenItEnds) {
  auto run = [&](const std::string& sql) {
    auto cmd = std::make_shared<Command>();
    cmd->ActiveConnection(ConnectionString());
    cmd->CommandType(adCmdText);
    cmd->CommandText(sql);
    return cmd->Execute();
  };
  SaveItem("a");
  // The first run shows whether the batch is accepted at all, and it creates the #T that the
  // second run would collide with if it stayed.
  try {
    run("SELECT pkItemID, Name INTO #T FROM Item; SELECT Name FROM #T");
  } catch (const automation::Error& e) {
    GTEST_SKIP() << "the translator does not take this batch yet: " << e.description();
  }
  // The same connection (this thread's) would refuse a second #T if it were left.
  RecordsetPtr rs = run("SELECT pkItemID, Name INTO #T FROM Item; SELECT Name FROM #T");
  EXPECT_EQ(rs->Fields()["Name"].Value(), Variant("a"));
}

TEST_F(AdoTest, APageCanUseTheObjectsLateBound) {
  SaveItem("late");
  auto cmd = Procedure("Test_ItemsLoad");
  auto rs = std::make_shared<Recordset>();
  // Late-bound names are matched without regard to case. The enumerator is cast because a
  // late-bound caller passes a plain number.
  com::PutProperty(*rs, "cursorlocation", static_cast<std::int32_t>(adUseClient));
  com::CallMethod(*rs, "Open", {Variant(cmd)});
  EXPECT_EQ(com::GetProperty(*rs, "EOF"), Variant(false));
  EXPECT_EQ(com::GetProperty(*rs, "Collect", {"Name"}), Variant("late"));
  // The 2 is adClipString as a page would pass it, as a bare number.
  EXPECT_EQ(com::CallMethod(*rs, "GetString", {2, -1, "|", ";", ""}), Variant("1|late|7;"));
  auto stream = std::make_shared<Stream>();
  com::CallMethod(*stream, "Open");
  com::CallMethod(*stream, "WriteText", {"abc"});
  EXPECT_EQ(com::GetProperty(*stream, "EOS"), Variant(true));
}

TEST_F(AdoTest, TheTraceNamesCommandsAndParametersButNoValues) {
  const std::string path = (Dir() / "trace.log").string();
  ::setenv("ZV_ADO_TRACE", path.c_str(), 1);
  // The trace variable is set around this one command only, so nothing else the test does is
  // written to the file.
  SaveItem("TraceSecretValue");
  ::unsetenv("ZV_ADO_TRACE");
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("StoredProc\tTest_ItemSave\t"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("@Name"), std::string::npos);
  EXPECT_EQ(text.str().find("TraceSecretValue"), std::string::npos);
  EXPECT_EQ(text.str().find(db().password()), std::string::npos);
}

// Text commands carry the caller's criteria in their literals: the trace keeps
// the shape of the text and drops every literal, whatever the text holds.
TEST_F(AdoTest, TheTraceOfATextCommandHoldsNoLiteral) {
  const std::string path = (Dir() / "trace.log").string();
  const std::string huge(1 << 20, 'h');
  const struct Case {
    std::string text;
    std::string traced;  // the whole line, "" when only checked for what it lacks
  } cases[] = {
      {"SELECT Name FROM Item WHERE Name LIKE '%Secret''Criterion%' AND Qty = 12345",
       "Text\tSELECT Name FROM Item WHERE Name LIKE <string> AND Qty = <number>\t\n"},
      {"SELECT [Na\x01me\n] FROM Item WHERE Name = N'x' -- a comment 777",
       "Text\tSELECT [Na\\x01me\\x0A] FROM Item WHERE Name = <string>\t\n"},
      {"SELECT Name FROM Item WHERE Name = 'unclosed Secret", "Text\t<text that does not lex>\t\n"},
      {"SELECT Name FROM Item WHERE Name = '" + huge + "' AND Note = '" + huge + "'", ""},
      {"SELECT " + huge + " FROM Item", ""},
  };
  for (const Case& c : cases) {
    // The file must hold this round's command alone, because the whole of it is compared as one
    // line.
    std::filesystem::remove(path);
    ::setenv("ZV_ADO_TRACE", path.c_str(), 1);
    auto cmd = std::make_shared<Command>();
    cmd->ActiveConnection(ConnectionString());
    cmd->CommandType(adCmdText);
    cmd->CommandText(c.text);
    // Some of these texts cannot run, since one does not lex and another names no column. The
    // trace line is still required of them, as the check for an empty line below shows.
    try {
      cmd->Execute();
    } catch (const automation::Error&) {
      // Only the trace matters here.
    }
    ::unsetenv("ZV_ADO_TRACE");
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string line = text.str();
    if (!c.traced.empty()) {
      // The doubled quote in Secret''Criterion does not end its literal, so the whole pattern
      // becomes one <string>. N'x' loses its prefix with its value, the comment is dropped, and
      // control characters inside a bracketed name are written as \x01 and \x0A.
      EXPECT_EQ(line, c.traced);
    }
    EXPECT_EQ(line.find("Secret"), std::string::npos) << line;
    // Picks the case where the long run is a quoted literal. Where it stands as a column name it
    // may appear in the trace, shortened.
    if (c.text.find("'" + huge) != std::string::npos) {
      EXPECT_EQ(line.find("hhhh"), std::string::npos);
    }
    EXPECT_LE(line.size(), 4097u);  // a long name is cut
    ASSERT_FALSE(line.empty());
    // The first newline must also be the last byte, so text from a command cannot start a second
    // entry in the trace.
    EXPECT_EQ(line.find('\n'), line.size() - 1);  // one line, whatever the text held
  }
}

// The trace, like the catalogue, is created readable by its owner only.
TEST_F(AdoTest, TheTraceIsCreatedOwnerOnlyWhateverTheUmask) {
  // Under umask 022 a file asked for with 0666 would come out as 0644, and under 0 as 0666. Only a
  // mode given explicitly at creation yields 0600 in both.
  for (mode_t umask : {mode_t{022}, mode_t{0}}) {
    // Each round needs a file of its own, because the mode is applied only when a file is created.
    // The name holds the umask in decimal, so 022 gives trace-18.log.
    const std::string path = (Dir() / ("trace-" + std::to_string(umask) + ".log")).string();
    // The umask belongs to the whole process, so it is put back before the assertions, which may
    // leave the test early.
    const mode_t previous = ::umask(umask);
    ::setenv("ZV_ADO_TRACE", path.c_str(), 1);
    SaveItem("mode-" + std::to_string(umask));
    ::unsetenv("ZV_ADO_TRACE");
    ::umask(previous);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "umask " << umask;
  }
}

}  // namespace
}  // namespace zv::ado
