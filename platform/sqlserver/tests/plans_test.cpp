// What a connection keeps between commands and must not let show: prepared
// statements and their result layouts across schema changes, translations of
// text commands, the compact rows, the name index, and live cursors, which
// must read as the rows were when they opened whatever else the connection
// runs meanwhile.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "platform/automation/conversions.h"
#include "platform/sqlserver/server.h"
#include "tests/fixture.h"

namespace zv::sqlserver {
namespace {

using automation::Currency;
using automation::Variant;

class PlansTest : public zv::testing::DatabaseTest {
 protected:
  zv::testing::DatabaseOptions Options() override { return zv::testing::ServerTestData(); }
  void SetUp() override {
    DatabaseTest::SetUp();
    db().Exec(
        "INSERT INTO Item (Name, Qty) VALUES ('a', 1), ('b', 2), ('c', 3), ('d', 4), ('e', 5);"
        // Reading row 3 fails: abs() of the smallest integer overflows.
        "INSERT INTO sys_procedures VALUES ('Test_FailsAtThree', '', "
        "'SELECT pkItemID, abs(CASE WHEN pkItemID = 3 THEN -9223372036854775807 - 1 ELSE "
        "pkItemID END) AS Checked FROM Item ORDER BY pkItemID;');"
        "INSERT INTO sys_procedures VALUES ('Test_FailsAtThreeXml', '', "
        "'SELECT pkItemID, abs(CASE WHEN pkItemID = 3 THEN -9223372036854775807 - 1 ELSE "
        "pkItemID END) AS Checked FROM Item ORDER BY pkItemID FOR XML AUTO;');");
  }
  std::unique_ptr<Connection> Open() const {
    return Connection::Open({Dir().string(), db().catalog(), db().uid(), db().password()});
  }
  static RunOptions Live() {
    RunOptions o;
    o.live = true;
    return o;
  }
  // The first column of every row the cursor has left, as text.
  static std::string Drain(Cursor& cursor) {
    std::string seen;
    for (; cursor.AtRow(); cursor.Next()) {
      StoredValue v = cursor.Value(1);
      seen += v.kind == StoredValue::kText ? std::string(v.text) : "?";
    }
    return seen;
  }
};

using zv::testing::Caught;

TEST(RowStoreTest, KeepsEveryKindOfValueAcrossItsBlocks) {
  const std::string nul("a\0b", 3);
  const std::string long_text(100 * 1024, 'x');  // longer than a block
  std::vector<StoredValue> values = {
      {},
      {StoredValue::kInteger, 0, 0, {}},
      {StoredValue::kInteger, -1, 0, {}},
      {StoredValue::kInteger, std::numeric_limits<std::int64_t>::min(), 0, {}},
      {StoredValue::kInteger, std::numeric_limits<std::int64_t>::max(), 0, {}},
      {StoredValue::kReal, 0, -2.5, {}},
      {StoredValue::kText, 0, 0, ""},
      {StoredValue::kText, 0, 0, nul},
      {StoredValue::kText, 0, 0, long_text},
  };
  RowStore store(values.size());
  // Enough rows to fill several blocks; each row differs from the one before.
  constexpr int kRows = 3000;
  for (int r = 0; r < kRows; ++r) {
    values[1].integer = r;
    store.Append(values);
  }
  ASSERT_EQ(store.size(), static_cast<std::size_t>(kRows));
  std::vector<StoredValue> row;
  for (int r = 0; r < kRows; r += 997) {
    store.Read(static_cast<std::size_t>(r), &row);
    ASSERT_EQ(row.size(), values.size());
    EXPECT_EQ(row[0].kind, StoredValue::kNull);
    EXPECT_EQ(row[1].integer, r);
    EXPECT_EQ(row[2].integer, -1);
    EXPECT_EQ(row[3].integer, std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(row[4].integer, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(row[5].kind, StoredValue::kReal);
    EXPECT_EQ(row[5].real, -2.5);
    EXPECT_EQ(row[6].kind, StoredValue::kText);
    EXPECT_EQ(row[6].text, "");
    EXPECT_EQ(row[7].text, nul);
    EXPECT_EQ(row[8].text, long_text);
  }
}

TEST_F(PlansTest, AProcedureRunsAgainOnItsPreparedStatementsWithNewValues) {
  auto c = Open();
  for (int key : {3, 1, 5, 99, 2}) {
    Argument arg[] = {{"@Key", key}};
    Result r = c->ExecuteProcedure("Test_ItemLoad", arg);
    ASSERT_TRUE(r.has_rows);
    if (key == 99) {
      EXPECT_EQ(r.RowCount(), 0u);
      continue;
    }
    ASSERT_EQ(r.RowCount(), 1u) << key;
    EXPECT_EQ(r.values[0], Variant(key));
    EXPECT_EQ(r.values[2], Variant(key));  // Qty
  }
  // Values bound to one run do not reach the next: @Qty falls back to its default.
  Argument with_qty[] = {{"@Name", "f"}, {"@Qty", 40}};
  Argument without[] = {{"@Name", "g"}};
  c->ExecuteProcedure("Test_ItemSave", with_qty);
  c->ExecuteProcedure("Test_ItemSave", without);
  EXPECT_EQ(db().QueryValue("SELECT group_concat(Qty) FROM Item WHERE Name IN ('f', 'g')"), "40,7");
}

TEST_F(PlansTest, AResultLayoutFollowsASchemaChangeMadeElsewhere) {
  db().Exec(
      "CREATE TABLE Wide (a INT);"
      "INSERT INTO Wide VALUES (1);"
      "INSERT INTO sys_procedures VALUES ('Test_Wide', '', 'SELECT * FROM Wide;');");
  auto c = Open();
  Result before = c->ExecuteProcedure("Test_Wide", {});
  ASSERT_EQ(before.columns.size(), 1u);
  db().Exec("ALTER TABLE Wide ADD COLUMN Price MONEY; UPDATE Wide SET Price = 25000;");
  Result after = c->ExecuteProcedure("Test_Wide", {});
  ASSERT_EQ(after.columns.size(), 2u);
  EXPECT_EQ(after.columns[1].name, "Price");
  EXPECT_EQ(after.columns[1].type, SqlType::Money);
  EXPECT_EQ(after.values[1], Variant(Currency{25000}));
}

TEST_F(PlansTest, ATextCommandIsTranslatedAgainOnceTheSchemaChanged) {
  db().Exec("CREATE TABLE Shifting (v INT); INSERT INTO Shifting VALUES (5);");
  auto c = Open();
  const std::string text = "SELECT v FROM Shifting WHERE v = 5";
  Result first = c->ExecuteText(text, {});
  ASSERT_EQ(first.RowCount(), 1u);
  EXPECT_EQ(first.values[0], Variant(5));
  // As money the stored value is ten-thousandths: the literal 5 must become 50000.
  db().Exec(
      "DROP TABLE Shifting; CREATE TABLE Shifting (v MONEY); INSERT INTO Shifting VALUES "
      "(50000);");
  Result second = c->ExecuteText(text, {});
  ASSERT_EQ(second.RowCount(), 1u);
  EXPECT_EQ(second.values[0], Variant(Currency{50000}));
  EXPECT_EQ(second.columns[0].type, SqlType::Money);
}

TEST_F(PlansTest, ALiveCursorReadsTheRowsAsTheyWereWhateverRunsMeanwhile) {
  auto c = Open();
  Rows rows = c->RunProcedure("Test_ItemsLoad", {}, Live());
  ASSERT_TRUE(rows.cursor);
  Cursor& cursor = *rows.cursor;
  ASSERT_TRUE(cursor.AtRow());
  EXPECT_EQ(cursor.Value(1).text, "a");
  cursor.Next();
  // A write on the same connection commits on its own, for everyone to see...
  Argument added[] = {{"@Name", "late"}};
  c->ExecuteProcedure("Test_ItemSave", added);
  EXPECT_EQ(db().QueryValue("SELECT count(*) FROM Item"), "6");
  // ... and the cursor reads on from where it was, without the new row.
  EXPECT_EQ(Drain(cursor), "bcde");
  EXPECT_FALSE(cursor.AtRow());
}

TEST_F(PlansTest, TwoCursorsOfOneProcedureEachReadTheirRows) {
  auto c = Open();
  Rows first = c->RunProcedure("Test_ItemsLoad", {}, Live());
  Rows second = c->RunProcedure("Test_ItemsLoad", {}, Live());
  ASSERT_TRUE(first.cursor);
  ASSERT_TRUE(second.cursor);
  first.cursor->Next();
  EXPECT_EQ(Drain(*second.cursor), "abcde");
  EXPECT_EQ(Drain(*first.cursor), "bcde");
}

TEST_F(PlansTest, ACursorOutlivesItsConnection) {
  auto c = Open();
  Rows rows = c->RunProcedure("Test_ItemsLoad", {}, Live());
  ASSERT_TRUE(rows.cursor);
  rows.cursor->Next();
  c.reset();
  EXPECT_EQ(Drain(*rows.cursor), "bcde");
}

// However often a reader asks a live row for a long text, the cursor keeps
// one copy of it per column and row; after it moves it keeps at most a block
// of TextPins::kKept for the next row's copies, and a reader that copies at
// once (Peek) costs it nothing.
TEST_F(PlansTest, ALiveRowCopiesEachTextOnceAndKeepsABoundedBlock) {
  db().Exec(
      "INSERT INTO sys_procedures VALUES ('Test_LongTexts', '@Bytes INT', "
      "'SELECT pkItemID, replace(hex(zeroblob(@Bytes / 2)), ''0'', Name) AS Long "
      "FROM Item ORDER BY pkItemID;')");
  for (const int bytes : {10000, 200000}) {
    SCOPED_TRACE(bytes);
    auto c = Open();
    const Variant size(bytes);
    const ArgumentRef argument{"@Bytes", &size};
    Rows rows = c->RunProcedure("Test_LongTexts", std::span(&argument, 1), Live());
    ASSERT_TRUE(rows.cursor);
    Cursor& cursor = *rows.cursor;
    std::string_view first;
    for (int i = 0; i < 20000; ++i) {
      const StoredValue v = cursor.Value(1);
      ASSERT_EQ(v.text.size(), static_cast<std::size_t>(bytes));
      if (i == 0) first = v.text;
      ASSERT_EQ(v.text.data(), first.data());  // the one copy, handed out again
    }
    const int columns[] = {1};
    StoredValue row[1];
    cursor.Values(columns, row);
    EXPECT_EQ(row[0].text.data(), first.data());
    EXPECT_LE(cursor.PinnedBytes(), 2u * static_cast<std::size_t>(bytes));
    for (int i = 0; i < 20000; ++i) EXPECT_EQ(cursor.Peek(1).text.size(), first.size());
    EXPECT_LE(cursor.PinnedBytes(), 2u * static_cast<std::size_t>(bytes));
    cursor.Next();
    EXPECT_LE(cursor.PinnedBytes(), TextPins::kKept);
    EXPECT_EQ(cursor.Value(1).text, std::string(static_cast<std::size_t>(bytes), 'b'));
  }
}

TEST_F(PlansTest, AnErrorWhileReadingIsRaisedAtTheRowThatMetIt) {
  // Read as the cursor moves, and read ahead when another command comes first.
  for (bool settled : {false, true}) {
    SCOPED_TRACE(settled ? "read ahead" : "read as it moves");
    auto c = Open();
    Rows rows = c->RunProcedure("Test_FailsAtThree", {}, Live());
    ASSERT_TRUE(rows.cursor);
    Cursor& cursor = *rows.cursor;
    if (settled) c->ExecuteProcedure("Test_ItemsLoad", {});
    EXPECT_EQ(cursor.Value(0).integer, 1);
    cursor.Next();
    EXPECT_EQ(cursor.Value(0).integer, 2);
    automation::Error e = Caught([&] { cursor.Next(); });
    EXPECT_EQ(e.number(), kProviderError);
    EXPECT_NE(e.description().find("Test_FailsAtThree"), std::string::npos) << e.description();
    EXPECT_NE(e.description().find("integer overflow"), std::string::npos) << e.description();
    EXPECT_FALSE(cursor.AtRow());
    EXPECT_NO_THROW(cursor.Next());
    // The connection goes on working.
    EXPECT_EQ(c->ExecuteProcedure("Test_ItemsLoad", {}).RowCount(), 5u);
  }
}

TEST_F(PlansTest, OnlyAReadOfOneStatementOutsideATransactionIsLive) {
  auto c = Open();
  const Variant x("x");
  ArgumentRef one[] = {{"@Msg", &x}};
  EXPECT_FALSE(c->RunProcedure("Test_LogWrite", one, Live()).cursor);   // it writes
  EXPECT_FALSE(c->RunProcedure("Test_TwoResults", {}, Live()).cursor);  // several statements
  Rows none = c->RunProcedure("Test_ItemLoad", {}, Live());             // no row to stand on
  EXPECT_FALSE(none.cursor);
  EXPECT_TRUE(none.layout);
  c->Begin();
  Rows inside = c->RunProcedure("Test_ItemsLoad", {}, Live());
  EXPECT_FALSE(inside.cursor);
  EXPECT_EQ(inside.rows.size(), 5u);
  c->Rollback();
  EXPECT_TRUE(c->RunProcedure("Test_ItemsLoad", {}, Live()).cursor);
}

TEST_F(PlansTest, AFailedXmlCommandLeavesTheTextAsItWas) {
  auto c = Open();
  std::string xml = "<kept/>";
  EXPECT_THROW(c->ExecuteProcedure("Test_FailsAtThreeXml", {}, &xml), automation::Error);
  EXPECT_EQ(xml, "<kept/>");
  c->ExecuteProcedure("Test_ItemsXml", {}, &xml);
  EXPECT_EQ(xml.rfind("<kept/><Item pkItemID=\"1\" Name=\"a\"/>", 0), 0u) << xml;
}

TEST_F(PlansTest, AReadThatFailsNeedsNoSavepointToLeaveNothing) {
  auto c = Open();
  EXPECT_THROW(c->ExecuteProcedure("Test_FailsAtThree", {}), automation::Error);
  // Inside a transaction the failed read leaves the transaction as it was.
  c->Begin();
  Argument one[] = {{"@Msg", "inside"}};
  c->ExecuteProcedure("Test_LogWrite", one);
  EXPECT_THROW(c->ExecuteProcedure("Test_FailsAtThree", {}), automation::Error);
  c->Commit();
  EXPECT_EQ(db().QueryValue("SELECT group_concat(Msg) FROM Log"), "inside");
}

}  // namespace
}  // namespace zv::sqlserver
