// How a recordset holds its rows and what its fields answer, through the real
// server: client-side rows read at Open, the server-side forward-only cursor
// that reads as it moves, the stored text of a field, the layout number, the
// declared parameters every command of a procedure shares, and an output
// stream that a failed command leaves as it was.
#include <gtest/gtest.h>
#include <malloc.h>

#include <string>

#include "platform/ado/ado.h"
#include "platform/ado/tests/ado_testing.h"
#include "platform/automation/conversions.h"
#include "platform/complus/context.h"
#include "platform/sqlserver/server.h"
#include "tests/fixture.h"

namespace zv::ado {
namespace {

// Checks when rows are really read and what outlives a move, a failure or a reopening. SetUp
// stores four known rows and two procedures that fail on the third, and the cases open them with
// either cursor location. Names walks a recordset from where it stands, so its answer shows both
// the rows held and the position. Saves made through a command are compared with what db() sees on
// its own connection, and with what a recordset opened earlier still answers.
class RecordsetRowsTest : public ServerDataTest {
 protected:
  void SetUp() override {
    ServerDataTest::SetUp();
    // The rows get the keys 1 to 4 and Qty repeats the key, so a row can be told by either: key 2
    // is 'b' with 2. Adding a procedure takes just a row in sys_procedures. The failing ones order
    // by key, which lets rows 1 and 2 come out before the error.
    db().Exec(
        "INSERT INTO Item (Name, Qty, Created) VALUES ('a', 1, '1999-12-31 12:00:00'), "
        "('b', 2, NULL), ('c', 3, NULL), ('d', 4, NULL);"
        // Reading row 3 fails: abs() of the smallest integer overflows.
        "INSERT INTO sys_procedures VALUES ('Test_FailsAtThree', '', "
        "'SELECT pkItemID, abs(CASE WHEN pkItemID = 3 THEN -9223372036854775807 - 1 ELSE "
        "pkItemID END) AS Checked FROM Item ORDER BY pkItemID;');"
        "INSERT INTO sys_procedures VALUES ('Test_FailsAtThreeXml', '', "
        "'SELECT pkItemID, abs(CASE WHEN pkItemID = 3 THEN -9223372036854775807 - 1 ELSE "
        "pkItemID END) AS Checked FROM Item ORDER BY pkItemID FOR XML AUTO;');");
  }
  RecordsetPtr Open(const std::string& procedure, CursorLocationEnum location) {
    auto rs = std::make_shared<Recordset>();
    rs->CursorLocation(location);
    rs->Open(Procedure(procedure), Variant::Missing(), adOpenForwardOnly, adLockReadOnly, -1);
    return rs;
  }
  std::int32_t SaveItem(const std::string& name) {
    auto cmd = Procedure("Test_ItemSave");
    cmd->Parameters()["@Name"].Value(name);
    return automation::ToLong(cmd->Execute()->GetString(adClipString, -1, "", "", ""));
  }
  // Starts at the current row, not at the first, and leaves the recordset at Eof. A second call
  // without MoveFirst answers an empty string.
  static std::string Names(Recordset& rs) {
    std::string seen;
    for (; !rs.Eof(); rs.MoveNext()) seen += automation::ToText(rs.Fields()["Name"].Value());
    return seen;
  }
};

using zv::testing::Caught;

TEST_F(RecordsetRowsTest, AServerSideForwardOnlyReadReadsAsItMoves) {
  RecordsetPtr rs = Open("Test_ItemsLoad", adUseServer);
  // -1 stands for an unknown count, so callers must not use it as a loop bound here.
  EXPECT_EQ(rs->RecordCount(), -1);  // it does not know its count
  EXPECT_FALSE(rs->Bof());
  EXPECT_NO_THROW(rs->MoveFirst());  // still on the first row
  Field& name = rs->Fields()["name"];
  EXPECT_EQ(name.Value(), Variant("a"));
  rs->MoveNext();
  EXPECT_EQ(name.Value(), Variant("b"));
  // Rows already passed are not kept by this cursor, so going back fails as soon as it has left
  // the first row.
  EXPECT_EQ(Caught([&] { rs->MoveFirst(); }).number(), errors::kNotSupported);
  // Takes row b, where the cursor stood, and moves on to c, which is why Names finds only "cd"
  // next.
  EXPECT_EQ(rs->GetString(adClipString, 1, ",", ";", ""), "2,b,2;");
  EXPECT_EQ(Names(*rs), "cd");
  EXPECT_EQ(Caught([&] { name.Value(); }).number(), errors::kBofOrEof);
  rs->Close();
  EXPECT_EQ(Caught([&] { rs->Eof(); }).number(), errors::kObjectClosed);
}

TEST_F(RecordsetRowsTest, AnotherCommandFirstReadsTheRestAndStillCommitsOnItsOwn) {
  RecordsetPtr rs = Open("Test_ItemsLoad", adUseServer);
  rs->MoveNext();
  // The recordset is still on row b with rows unread. The save first makes it take in c and d, so
  // that its read does not hold the new row back from being committed.
  SaveItem("e");
  // Seen at once by another connection, while the recordset is still open.
  EXPECT_EQ(db().QueryValue("SELECT count(*) FROM Item"), "5");
  // The new row is missing because the rest was read before the insert; the recordset keeps the
  // result as it was then.
  EXPECT_EQ(Names(*rs), "bcd");
  // Two at once of the same procedure.
  RecordsetPtr one = Open("Test_ItemsLoad", adUseServer);
  RecordsetPtr two = Open("Test_ItemsLoad", adUseServer);
  // `one` had to give way when `two` was opened, yet it still moves from its own place: it starts
  // at b while `two` starts at a.
  one->MoveNext();
  EXPECT_EQ(Names(*two), "abcde");
  EXPECT_EQ(Names(*one), "bcde");
}

TEST_F(RecordsetRowsTest, WhatAFieldHandsOutOfTheCurrentRowOutlivesAnotherCommand) {
  // Long values, so that a view of freed memory cannot pass for the text.
  db().Exec(
      "INSERT INTO sys_procedures VALUES ('Test_LongTexts', '', "
      "'SELECT pkItemID, Name, replace(hex(zeroblob(10000)), ''0'', Name) AS Long "
      "FROM Item ORDER BY pkItemID;')");
  // Whether a view holds the long value of the row named c (a failure shows its start only).
  auto long_of = [](char c) {
    return [c](std::string_view v) -> ::testing::AssertionResult {
      if (v == std::string(20000, c)) return ::testing::AssertionSuccess();
      return ::testing::AssertionFailure()
             << v.size() << " bytes: \"" << v.substr(0, 16) << "...\"";
    };
  };
  const struct Case {
    const char* what;
    bool read_all;  // the rest read into memory by the reader before the other command
  } cases[] = {{"read from the statement", false}, {"read all before", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto rs = std::make_shared<Recordset>();
    rs->OpenToRead(Procedure("Test_LongTexts"));
    ASSERT_EQ(rs->RecordCount(), -1);  // read as it moves
    std::string_view by_field;
    ASSERT_TRUE(rs->Fields()["Long"].StoredText(&by_field));
    sqlserver::StoredValue stored;
    ASSERT_TRUE(rs->Fields()["Name"].Stored(&stored));
    const int columns[] = {2, 1};
    sqlserver::StoredValue row[2];
    DataTypeEnum types[2];
    ASSERT_TRUE(rs->StoredRow(columns, row, types));
    if (c.read_all) rs->ReadAll();
    // Another command on the thread's connection: it reads the rest of the
    // rows into memory first, stepping the statement to its end.
    SaveItem("e" + std::string(c.read_all ? "1" : "0"));
    EXPECT_TRUE(long_of('a')(by_field));
    EXPECT_EQ(stored.text, "a");
    EXPECT_TRUE(long_of('a')(row[0].text));
    EXPECT_EQ(row[1].text, "a");
    // After the reading moved to memory, a view lasts as long.
    rs->MoveNext();
    ASSERT_TRUE(rs->Fields()["Long"].StoredText(&by_field));
    ASSERT_TRUE(rs->StoredRow(columns, row, types));
    SaveItem("f" + std::string(c.read_all ? "1" : "0"));
    EXPECT_TRUE(long_of('b')(by_field));
    EXPECT_TRUE(long_of('b')(row[0].text));
    // The rows as they were before the saves.
    EXPECT_EQ(Names(*rs), c.read_all ? "bcde0f0" : "bcd");
  }
}

// A page that reads one long field of a live row over and over holds one copy
// of it, not one per read, and gives it back when the row moves on.
TEST_F(RecordsetRowsTest, ReadingALongFieldOfALiveRowAgainCostsNoMemory) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' allocators keep their own accounts";
#else
  db().Exec(
      "INSERT INTO sys_procedures VALUES ('Test_LongTexts', '', "
      "'SELECT pkItemID, replace(hex(zeroblob(5000)), ''0'', Name) AS Long "
      "FROM Item ORDER BY pkItemID;')");
  auto rs = std::make_shared<Recordset>();
  rs->OpenToRead(Procedure("Test_LongTexts"));
  ASSERT_EQ(rs->RecordCount(), -1);  // read as it moves
  Field& field = rs->Fields()["Long"];
  const std::size_t before = mallinfo2().uordblks;
  for (int i = 0; i < 20000; ++i) {
    std::string_view text;
    ASSERT_TRUE(field.StoredText(&text));
    ASSERT_EQ(text.size(), 10000u);
    ASSERT_EQ(automation::ToText(field.Value()).size(), 10000u);
  }
  EXPECT_LT(mallinfo2().uordblks - before, std::size_t{1} << 20);
#endif
}

TEST_F(RecordsetRowsTest, ClientSideRowsAndReadsInsideAnActivityAreReadAtOpen) {
  RecordsetPtr client = Open("Test_ItemsLoad", adUseClient);
  EXPECT_EQ(client->RecordCount(), 4);
  // Unlike the server-side cursor, this one can go back after moving.
  client->MoveNext();
  client->MoveFirst();
  EXPECT_EQ(Names(*client), "abcd");
  {
    complus::Activity activity;
    RecordsetPtr inside = Open("Test_ItemsLoad", adUseServer);
    // A server-side cursor was asked for, but inside an activity the rows are read at Open, so the
    // count is known and is not -1.
    EXPECT_EQ(inside->RecordCount(), 4);
    SaveItem("e");
    activity.context()->SetAbort();
    // The rollback at the end of the activity finds no statement of ours open.
    EXPECT_EQ(Names(*inside), "abcd");
  }
  // The saved 'e' went with the abort, leaving the four rows of SetUp.
  EXPECT_EQ(db().QueryValue("SELECT count(*) FROM Item"), "4");
}

TEST_F(RecordsetRowsTest, ClientSideRowsReadTheSameByFieldOrByColumnInAnyOrder) {
  RecordsetPtr rs = Open("Test_ItemsLoad", adUseClient);
  const int name_column = rs->Fields().IndexOf("Name");
  ASSERT_GE(name_column, 0);
  const int columns[] = {name_column};
  auto by_column = [&] {
    sqlserver::StoredValue value;
    DataTypeEnum type = adEmpty;
    // StoredRow fills one value and one type for each column asked for. With a single column, the
    // address of one variable serves as the array.
    EXPECT_TRUE(rs->StoredRow(columns, &value, &type));
    EXPECT_EQ(type, adVarChar);
    // Copied into a string of its own, so the answer still holds after the cursor moves.
    return std::string(value.text);
  };
  EXPECT_EQ(by_column(), "a");  // before any field was read
  rs->MoveNext();
  EXPECT_EQ(rs->Fields()["Name"].Value(), Variant("b"));
  EXPECT_EQ(by_column(), "b");
  rs->MoveNext();
  EXPECT_EQ(by_column(), "c");  // a row no field read
  EXPECT_EQ(rs->Fields()["Name"].Value(), Variant("c"));
  rs->MoveFirst();
  EXPECT_EQ(rs->Fields()["Name"].Value(), Variant("a"));
  EXPECT_EQ(by_column(), "a");
  // Opened again on another result and back: the fields are each time the
  // result's own.
  auto reopen = [&](CommandPtr command) {
    // The same object is used again, so it must be closed before it is opened on another command.
    rs->Close();
    rs->Open(command, Variant::Missing(), adOpenForwardOnly, adLockReadOnly, -1);
  };
  auto one = Procedure("Test_ItemLoad");
  one->Parameters()["@Key"].Value(Variant(2));
  reopen(one);
  // Eight columns are numbered 0 to 7. After the next reopening there are three, and Item(3),
  // valid here, must be refused; a leftover field list would still answer it.
  EXPECT_EQ(rs->Fields().Count(), 8);
  EXPECT_EQ(rs->Fields().Item(7).Name(), "Note");
  EXPECT_EQ(rs->Fields()["Qty"].Value(), Variant(2));
  reopen(Procedure("Test_ItemsLoad"));
  EXPECT_EQ(rs->Fields().Count(), 3);
  EXPECT_EQ(rs->Fields().Item(2).Name(), "Qty");
  EXPECT_EQ(Caught([&] { rs->Fields().Item(3); }).number(), errors::kItemNotFound);
  EXPECT_EQ(by_column(), "a");
}

TEST_F(RecordsetRowsTest, AnErrorWhileReadingComesFromMoveNextOrFromOpen) {
  RecordsetPtr rs = Open("Test_FailsAtThree", adUseServer);
  EXPECT_EQ(rs->Fields()["Checked"].Value(), Variant(1));
  rs->MoveNext();
  // The cursor stands on row 2, so this move is the one that computes row 3 and meets the
  // overflow.
  automation::Error e = Caught([&] { rs->MoveNext(); });
  EXPECT_EQ(e.number(), errors::kProvider);
  EXPECT_NE(e.description().find("integer overflow"), std::string::npos) << e.description();
  // After the error the recordset is at its end, so a loop that tests Eof stops instead of trying
  // the bad row again.
  EXPECT_TRUE(rs->Eof());
  // A client-side recordset reads every row at Open, and fails there.
  auto client = std::make_shared<Recordset>();
  client->CursorLocation(adUseClient);
  EXPECT_EQ(Caught([&] {
              client->Open(Procedure("Test_FailsAtThree"), Variant::Missing(), adOpenForwardOnly,
                           adLockReadOnly, -1);
            }).number(),
            errors::kProvider);
  // A failed Open leaves nothing half open: rows 1 and 2 cannot be read, and the object is closed.
  EXPECT_EQ(client->State(), adStateClosed);
}

TEST_F(RecordsetRowsTest, AFieldGivesItsTextAsStoredWithoutAVariant) {
  auto load = Procedure("Test_ItemLoad");
  load->Parameters()["@Key"].Value(1);
  // One command serves both rounds, so the two cursor locations answer from the same row.
  for (CursorLocationEnum location : {adUseClient, adUseServer}) {
    auto rs = std::make_shared<Recordset>();
    rs->CursorLocation(location);
    rs->Open(load, Variant::Missing(), adOpenForwardOnly, adLockReadOnly, -1);
    Fields& f = rs->Fields();
    std::string_view text;
    ASSERT_TRUE(f["Created"].StoredText(&text));
    EXPECT_EQ(text, "1999-12-31 12:00:00");  // not parsed
    EXPECT_EQ(f["Created"].Value(), Variant(automation::MakeDate(1999, 12, 31, 12, 0, 0)));
    ASSERT_TRUE(f["Name"].StoredText(&text));
    EXPECT_EQ(text, "a");
    // False means that no stored text exists, not that something failed, so callers must then fall
    // back on Value. Being past the last row is different and raises an error.
    EXPECT_FALSE(f["Qty"].StoredText(&text));   // a number
    EXPECT_FALSE(f["Note"].StoredText(&text));  // null
    rs->MoveNext();
    EXPECT_EQ(Caught([&] { f["Name"].StoredText(&text); }).number(), errors::kBofOrEof);
  }
  // A recordset made from values in memory holds Variants, so even a text column has no stored
  // text to give.
  Rowset rows{{{"Name", adVarChar}}, {Variant("made")}};
  Recordset made;
  made.Open(rows);
  std::string_view text;
  EXPECT_FALSE(made.Fields()["NAME"].StoredText(&text));
  EXPECT_EQ(made.Fields()["NAME"].Value(), Variant("made"));
}

TEST_F(RecordsetRowsTest, ARecordsetOpenedAgainReadsItsNewRows) {
  Recordset rs;
  rs.CursorLocation(adUseClient);
  // Key 99 has no row. Putting it in the middle checks that an empty result neither shows the row
  // read before it nor spoils the opening after it.
  for (int key : {1, 2, 99, 4}) {
    auto load = Procedure("Test_ItemLoad");
    load->Parameters()["@Key"].Value(key);
    rs.Open(load, Variant::Missing(), adOpenForwardOnly, adLockReadOnly, -1);
    if (key == 99) {
      EXPECT_TRUE(rs.Eof());
    } else {
      EXPECT_EQ(rs.Fields()["Qty"].Value(), Variant(key));
      // The names follow the keys: 4 gives 'a' + 4 - 1 = 'd'.
      EXPECT_EQ(rs.Fields()["Name"].Value(),
                Variant(std::string(1, static_cast<char>('a' + key - 1))));
    }
    rs.Close();
  }
  rs.Open(Procedure("Test_ItemsLoad"), Variant::Missing(), adOpenForwardOnly, adLockReadOnly, -1);
  EXPECT_EQ(rs.Fields().Count(), 3);
  EXPECT_EQ(Names(rs), "abcd");
}

TEST_F(RecordsetRowsTest, RecordsetsOfOneStatementShareTheirLayout) {
  RecordsetPtr a = Open("Test_ItemsLoad", adUseClient);
  RecordsetPtr b = Open("Test_ItemsLoad", adUseServer);
  RecordsetPtr other = Open("Test_ItemsXml", adUseClient);
  EXPECT_NE(a->Fields().LayoutId(), 0u);
  // The number belongs to the statement and not to the cursor location, so column positions worked
  // out for one recordset hold for the other.
  EXPECT_EQ(a->Fields().LayoutId(), b->Fields().LayoutId());
  EXPECT_NE(a->Fields().LayoutId(), other->Fields().LayoutId());
  Recordset made;
  // Has the same column names as Test_ItemsLoad, yet must get another number: looking alike is not
  // enough to share a layout.
  made.Open(Rowset{{{"pkItemID", adInteger}, {"Name", adVarChar}, {"Qty", adInteger}}, {}});
  EXPECT_NE(made.Fields().LayoutId(), a->Fields().LayoutId());
}

TEST_F(RecordsetRowsTest, CommandsOfOneProcedureShareTheDeclarationButNotTheValues) {
  auto first = Procedure("Test_ItemSave");
  // A parameter appended before discovery stands for the declared one of its name.
  first->Parameters().Append(first->CreateParameter("@NAME", adVarChar, adParamInput, 50, "f"));
  // This lookup triggers discovery, which must fit the declared list around the parameter already
  // there. The count stays 8, not 9, and the caller's spelling @NAME is kept.
  EXPECT_EQ(first->Parameters()["@Qty"].Name(), "@Qty");
  EXPECT_EQ(first->Parameters().Count(), 8);
  EXPECT_EQ(first->Parameters()["@name"].Name(), "@NAME");
  first->Parameters()["@Qty"].Value(40);
  auto second = Procedure("Test_ItemSave");
  second->Parameters()["@Name"].Value("g");
  // The 40 set on the first command must not show here; only the declaration is shared.
  EXPECT_FALSE(second->Parameters()["@Qty"].IsAssigned());
  EXPECT_EQ(second->Parameters()["@Qty"].Size(), 0);
  EXPECT_EQ(second->Parameters()["@Name"].Size(), 50);
  first->Execute();
  second->Execute();
  // Keys above 4 leave out the rows of SetUp. The first command gives f with 40, and the second,
  // where @Qty was not assigned, gives g with the default 7.
  EXPECT_EQ(db().QueryValue("SELECT group_concat(Name || Qty) FROM Item WHERE pkItemID > 4"),
            "f40,g7");
  // A parameter kept beyond its command and the caches keeps its name.
  ParameterPtr kept = second->Parameters().items().back();
  first.reset();
  second.reset();
  // Called after both commands are gone, so that `kept` is the only holder left and its name
  // cannot be borrowed from a command or a cache.
  ResetCaches();
  EXPECT_EQ(kept->Name(), "@Note");
}

TEST_F(RecordsetRowsTest, AFailedXmlCommandLeavesTheStreamAsItWas) {
  auto stream = std::make_shared<Stream>();
  stream->Open();
  stream->WriteText("<before/>");
  auto failing = Procedure("Test_FailsAtThreeXml");
  failing->Properties()["Output Stream"].Value(stream);
  EXPECT_EQ(Caught([&] { failing->Execute(adExecuteStream); }).number(), errors::kProvider);
  // Still the 9 characters of <before/>. Rows 1 and 2 could be read before row 3 failed, but no
  // part of them may reach the stream.
  EXPECT_EQ(stream->Size(), 9);
  auto good = Procedure("Test_ItemsXml");
  good->Properties()["Output Stream"].Value(stream);
  good->Execute(adExecuteStream);
  // The good command wrote after the earlier text, so the position goes back to 0 to read both
  // together.
  stream->Position(0);
  EXPECT_EQ(stream->ReadText(),
            "<before/><Item pkItemID=\"1\" Name=\"a\"/><Item pkItemID=\"2\" "
            "Name=\"b\"/><Item pkItemID=\"3\" Name=\"c\"/><Item pkItemID=\"4\" "
            "Name=\"d\"/>");
}

}  // namespace
}  // namespace zv::ado
