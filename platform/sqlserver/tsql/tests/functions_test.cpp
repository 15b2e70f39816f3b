// The server's conversions, LIKE, PATINDEX and collation, as the translated
// statements meet them through SQLite.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "platform/automation/error.h"
#include "platform/sqlserver/tsql/internal.h"
#include "platform/sqlserver/tsql/tests/schema_db.h"

namespace zv::sqlserver::tsql {
namespace {

// A pattern must cover the whole value: "acme" does not match "Acme Corp", while "%acme%" does.
// Trailing blanks are forgiven on the value's side only, so "abc  " matches "abc" but "abc" does
// not match "abc ". An unclosed "[" is an ordinary character.
TEST(Like, Patterns) {
  struct Case {
    const char* value;
    const char* pattern;
    bool match;
  } cases[] = {
      {"Acme Corp", "%acme%", true},
      {"Acme Corp", "acme", false},
      {"Acme", "ACME", true},
      {"Acme", "A_me", true},
      {"Acme", "A_e", false},
      {"Acme", "[ab]cme", true},
      {"Bcme", "[a-c]cme", true},
      {"Dcme", "[a-c]cme", false},
      {"Dcme", "[^a-c]cme", true},
      {"Acme", "[^a]cme", false},
      {"50%", "50[%]", true},
      {"5_0", "5[_]0", true},
      {"a[b", "a[b", true},
      {"abc  ", "abc", true},
      {"abc", "abc ", false},
      {"", "%", true},
      {"", "_", false},
      {"aXbXc", "a%b%c", true},
      {"aXbXd", "a%b%c", false},
      {"mississippi", "%iss%ipp%", true},
      {"ümlaut", "_mlaut", true},
      {"x%y", "x!%y", false},
      // Case is folded beyond ASCII; accents stay.
      {"CAFÉ SOCIÉTÉ", "%café%", true},
      {"Café", "CAFÉ", true},
      {"Cafe", "café", false},
      {"café", "cafe", false},
      {"ÉCOLE", "éc_le", true},
      {"Ωmega", "ω%", true},
      {"Àb", "[à-é]b", true},
      {"Öl", "[^ö]l", false},
      // Bytes that are no UTF-8 match only themselves.
      {"\xC3", "\xC3", true},
      {"\xC3", "\xE3", false},
      {"a\xC3", "a_", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(internal::LikeMatch(c.value, c.pattern), c.match) << c.value << " LIKE " << c.pattern;
  // With "!" as the escape, "!%" stands for a literal percent sign, so "xzy" fails. Without it, as
  // in the table's last row of this pattern, "!" has to appear in the value itself.
  EXPECT_TRUE(internal::LikeMatch("x%y", "x!%y", U'!'));
  EXPECT_FALSE(internal::LikeMatch("xzy", "x!%y", U'!'));
}

// The result is the 1-based position where the text after a leading % first matches, or 0 for
// none. In "Sign #2" the "#" is the sixth character. Without a leading % the pattern is tied to
// the start, so "ab%" finds nothing in "cab".
TEST(PatIndex, Positions) {
  EXPECT_EQ(internal::PatIndex("%#%", "Sign #2"), 6);
  EXPECT_EQ(internal::PatIndex("%#%", "Light Pole"), 0);
  EXPECT_EQ(internal::PatIndex("%#%", "#"), 1);
  EXPECT_EQ(internal::PatIndex("%[0-9]%", "ab3c"), 3);
  EXPECT_EQ(internal::PatIndex("ab%", "abc"), 1);
  EXPECT_EQ(internal::PatIndex("ab%", "cab"), 0);
  EXPECT_EQ(internal::PatIndex("%ü%", "aü"), 2);  // characters, not bytes
  EXPECT_EQ(internal::PatIndex("%É%", "café"), 4);
  EXPECT_EQ(internal::PatIndex("%e%", "café"), 0);
}

// Slashed dates are read month first, so 13/01/2003 has no valid month. Calendar days are checked
// too: 29 February passes in 2004 and fails in 2003. Outer blanks are ignored, a missing time
// means midnight, and anything left over after the date, as in "20030115x", voids the whole text.
TEST(Conversions, DateTimeTexts) {
  struct Case {
    const char* text;
    const char* iso;  // empty: no date
  } cases[] = {
      {"20030115", "2003-01-15 00:00:00"},
      {"01/15/2003", "2003-01-15 00:00:00"},
      {"1/5/2003", "2003-01-05 00:00:00"},
      {"2003-01-15 16:45:10", "2003-01-15 16:45:10"},
      {"2003-01-15T16:45", "2003-01-15 16:45:00"},
      {"1/15/2003 4:45 PM", "2003-01-15 16:45:00"},
      {"1/15/2003 12:00:00 AM", "2003-01-15 00:00:00"},
      {" 20040229 ", "2004-02-29 00:00:00"},
      {"20030229", ""},
      {"13/01/2003", ""},
      {"2003", ""},
      {"tomorrow", ""},
      {"20030115x", ""},
      {"1/15/2003 25:00", ""},
  };
  for (const Case& c : cases) {
    // A failed parse has no value and turns into the empty string here, which lets one comparison
    // serve both the good and the bad rows.
    const auto iso = internal::ParseDateTime(c.text);
    EXPECT_EQ(iso.value_or(""), c.iso) << c.text;
  }
}

// An int must fill the whole text apart from outer blanks and fit 32 bits: 2147483647 is the last
// value accepted.
TEST(Conversions, Numbers) {
  EXPECT_EQ(internal::ParseInt(" -42 "), -42);
  EXPECT_EQ(internal::ParseInt("2147483647"), 2147483647);
  EXPECT_FALSE(internal::ParseInt("2147483648"));
  EXPECT_FALSE(internal::ParseInt("1.5"));
  EXPECT_FALSE(internal::ParseInt("1 OR 1=1"));
  EXPECT_FALSE(internal::ParseInt(""));
  // Money is held as a count of ten-thousandths, so 12.5 becomes 125000. Digits past the fourth
  // are rounded, with halves going away from zero: -0.00005 is half a unit and gives -1, while
  // 1.23454 is 12345.4 units and gives 12345.
  EXPECT_EQ(internal::ParseMoney("12.5"), 125000);
  EXPECT_EQ(internal::ParseMoney("-0.00005"), -1);
  EXPECT_EQ(internal::ParseMoney("1.23454"), 12345);
  EXPECT_FALSE(internal::ParseMoney("1,5"));
  // The second argument is the number of decimals shown. With two, 125050 units are 12.505 and
  // round up to 12.51.
  EXPECT_EQ(internal::FormatMoney(135050, 4), "13.5050");
  EXPECT_EQ(internal::FormatMoney(-5, 4), "-0.0005");
  EXPECT_EQ(internal::FormatMoney(125050, 2), "12.51");
}

// The registered functions, as SQLite calls them.
class Registered : public ::testing::Test {
 protected:
  // Gives the first column of the first row as text, with SQL NULL as "NULL" and a failure as
  // "error: " plus SQLite's message, so that a test can compare values and errors alike. A query
  // without rows takes the error branch too.
  std::string One(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_.handle(), sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sql;
    std::string out;
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
      const auto* text = sqlite3_column_text(stmt, 0);
      // The text belongs to the statement and is gone once it is finalized, so it is copied into
      // out first.
      out = text ? reinterpret_cast<const char*>(text) : "NULL";
    } else {
      out = std::string("error: ") + sqlite3_errmsg(db_.handle());
    }
    sqlite3_finalize(stmt);
    return out;
  }
  // The test framework builds the fixture anew for each test, so tables that one test creates are
  // not seen by another.
  testing::SchemaDb db_;
};

// An explicit COLLATE on the right operand governs the whole comparison. Leading blanks still
// count. Under SQLite's byte order the last line would give 0, because "B" is 66 and "a" is 97.
TEST_F(Registered, CollationIgnoresCaseAndTrailingBlanks) {
  EXPECT_EQ(One("SELECT 'Acme' = 'ACME  ' COLLATE TSQL"), "1");
  EXPECT_EQ(One("SELECT ' Acme' = 'Acme' COLLATE TSQL"), "0");
  EXPECT_EQ(One("SELECT 'a' < 'B' COLLATE TSQL"), "1");
}

// The server's default collation: dictionary order, without regard to case,
// with regard to accents. -1, 0, 1: a sorts before, with, after b.
TEST_F(Registered, CollationIsTheServersDictionaryOrder) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  } cases[] = {
      {"café", "CAFÉ", 0},
      {"CAFÉ SOCIÉTÉ", "café société  ", 0},
      {"e", "é", -1},  // accents count, after the letters
      {"é", "f", -1},
      {"École", "Z", -1},
      {"école", "Ecole", 1},
      {"Ökonom", "Okonom", 1},
      {"Ökonom", "ÖKONOM", 0},
      {"Ωmega", "ωMEGA", 0},
      {"a", "B", -1},
      {" a", "a", -1},
      // Blanks, then punctuation, then digits, then letters, as in a dictionary;
      // byte order put "_" after the digits and the capitals.
      {"a b", "a_b", -1},
      {"a_b", "a-b", -1},
      {"a-b", "a1b", -1},
      {"a1b", "ab", -1},
      {"a~", "a1", -1},
      {"", "a", -1},
  };
  for (const Case& c : cases) {
    const std::string a = std::string("'") + c.a + "'", b = std::string("'") + c.b + "'";
    // Two comparisons yield the three-way order: equal gives 0, less gives -1, and what remains
    // gives 1. For "École" and "Z" the second test holds and gives -1; by bytes it would be 1,
    // since "É" starts with 0xC3 and "Z" is 0x5A. The values are pasted between quotes, so a new
    // row must not contain a single quote.
    EXPECT_EQ(One("SELECT CASE WHEN " + a + " = " + b + " COLLATE TSQL THEN 0 WHEN " + a + " < " +
                  b + " COLLATE TSQL THEN -1 ELSE 1 END"),
              std::to_string(c.order))
        << c.a << " / " << c.b;
  }
}

// The column's collation decides what counts as a duplicate: "JOSÉ  " collides with "José", while
// "Jose" differs by its accent and is accepted. The final query names no collation, because a
// comparison with the column takes over the column's own.
TEST_F(Registered, AUniqueIndexFollowsTheCollation) {
  db_.Exec("CREATE TABLE Logins(login VARCHAR(20) COLLATE TSQL UNIQUE)");
  db_.Exec("INSERT INTO Logins VALUES ('José')");
  EXPECT_THROW(db_.Exec("INSERT INTO Logins VALUES ('JOSÉ  ')"), automation::Error);
  EXPECT_NO_THROW(db_.Exec("INSERT INTO Logins VALUES ('Jose')"));
  EXPECT_EQ(One("SELECT count(*) FROM Logins WHERE login = 'josé'"), "1");
}

// SQLite turns the LIKE operator into a call of the function like, with two arguments or, given
// ESCAPE, three. Both forms have to be replaced; SQLite's own knows no bracket sets and would take
// "[ab]" literally.
TEST_F(Registered, LikeReplacesSqlitesOwn) {
  EXPECT_EQ(One("SELECT 'Bcme' LIKE '[ab]cme'"), "1");
  EXPECT_EQ(One("SELECT 'x%y' LIKE 'x!%y' ESCAPE '!'"), "1");
  EXPECT_EQ(One("SELECT NULL LIKE 'a'"), "NULL");
}

TEST_F(Registered, Conversions) {
  EXPECT_EQ(One("SELECT tsql_int(' 12 ')"), "12");
  // rfind with position 0 can match only at the start, so this tests for a prefix and leaves the
  // rest of the message open.
  EXPECT_EQ(One("SELECT tsql_int('x')").rfind("error: Conversion failed", 0), 0u);
  EXPECT_EQ(One("SELECT tsql_int(3000000000)").rfind("error: Arithmetic overflow", 0), 0u);
  EXPECT_EQ(One("SELECT tsql_money('12.5')"), "125000");
  EXPECT_EQ(One("SELECT tsql_datetime('01/15/2003')"), "2003-01-15 00:00:00");
  EXPECT_EQ(One("SELECT tsql_datetime('nope')").rfind("error: Conversion failed", 0), 0u);
  EXPECT_EQ(One("SELECT tsql_date_text('2003-01-05 16:45:00', 101)"), "01/05/2003");
  EXPECT_EQ(One("SELECT tsql_date_text('2003-01-05 16:45:00', 112)"), "20030105");
  EXPECT_EQ(One("SELECT tsql_date_text('2003-01-05 16:45:00', 120)"), "2003-01-05 16:45:00");
  // Style 0 pads both the day and the hour to two places with a blank, hence the double blanks
  // before 5 and 4.
  EXPECT_EQ(One("SELECT tsql_date_text('2003-01-05 16:45:00', 0)"), "Jan  5 2003  4:45PM");
  EXPECT_EQ(One("SELECT tsql_money_text(125050)"), "12.51");
  EXPECT_EQ(One("SELECT tsql_patindex('%#%', 'Sign #2')"), "6");
  EXPECT_EQ(One("SELECT tsql_patindex('%#%', NULL)"), "NULL");
  // The clock's value cannot be known in advance, so only its length is checked: 19 characters, as
  // in "2003-01-05 16:45:00".
  EXPECT_EQ(One("SELECT length(tsql_getdate())"), "19");
}

// The checked arithmetic as a procedure body calls it.
TEST_F(Registered, CheckedArithmetic) {
  // The first argument is the starting value, followed by pairs of operation code and operand
  // applied from left to right without precedence. In these cases 1 adds, 2 subtracts, 3
  // multiplies and 4 divides.
  EXPECT_EQ(One("SELECT tsql_int_ops(7, 1, 3, 3, 2)"), "20");  // (7 + 3) * 2
  EXPECT_EQ(One("SELECT tsql_int_ops(2147483647, 1, 1)"),
            "error: Arithmetic overflow error converting expression to data type int.");
  EXPECT_EQ(One("SELECT tsql_int_ops(1, 4, 0)"), "error: Divide by zero error encountered.");
  // NULL wins over the zero divisor: the result is NULL and no error is raised.
  EXPECT_EQ(One("SELECT tsql_int_ops(NULL, 4, 0)"), "NULL");
  EXPECT_EQ(One("SELECT tsql_int_ops(7.5, 1, 1)"), "8.5");  // a real where an int belongs
  EXPECT_EQ(One("SELECT tsql_money_ops(9223372036854775807, 1, 1)"),
            "error: Arithmetic overflow error converting expression to data type money.");
  // The lowest 64-bit value is still in range, so reaching it exactly is no overflow.
  EXPECT_EQ(One("SELECT tsql_money_ops(-9223372036854775807, 2, 1)"), "-9223372036854775808");
  EXPECT_EQ(One("SELECT tsql_int_ops(1, 1)").rfind("error: Malformed", 0), 0u);
  // tsql_divisor hands back its argument unless that is zero. SQLite's own division by zero would
  // quietly give NULL. The next case shows that an integer stays an integer, so 3 / 2 is still 1.
  EXPECT_EQ(One("SELECT 1.5 / tsql_divisor(0.0)"), "error: Divide by zero error encountered.");
  EXPECT_EQ(One("SELECT 3 / tsql_divisor(2)"), "1");
  EXPECT_EQ(One("SELECT tsql_int_result(2147483648)"),
            "error: Arithmetic overflow error converting expression to data type int.");
}

// A catalogue file whose TSQL indexes were built under another order (here the
// byte order of ASCII-folded text, as an earlier build had it).
class CollationVersion : public ::testing::Test {
 protected:
  // SQLite stores only the name of a collation in the file, not its rule. Building the index with
  // AsciiFolded under the name TSQL therefore leaves entries in an order that the real TSQL
  // disagrees with. RegisterFunctions is not called here, as it would put its own order in place.
  void SetUp() override {
    char dir[] = "/tmp/zv-collation-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so dir has to be a writable array.
    ASSERT_NE(::mkdtemp(dir), nullptr);
    dir_ = dir;
    path_ = dir_ + "/catalogue.db";
    sqlite3* db = Open(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    sqlite3_create_collation(db, "TSQL", SQLITE_UTF8, nullptr, AsciiFolded);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE Client(pk INTEGER PRIMARY KEY, Name VARCHAR(100) COLLATE "
                           "TSQL); CREATE INDEX ClientName ON Client(Name); INSERT INTO "
                           "Client(Name) VALUES ('Zeta'), ('École'), ('a_b'), ('a1b'), ('ab'), "
                           "('Émile'), ('a-b')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Compares as unsigned bytes with case folded, a shorter text going before its extensions. Bytes
  // from 0x80 up thus sort after the ASCII letters, which puts "École" behind "Zeta", and "a_b"
  // lands after "a1b". The server's order has both pairs the other way round.
  static int AsciiFolded(void*, int n1, const void* p1, int n2, const void* p2) {
    auto a = static_cast<const unsigned char*>(p1), b = static_cast<const unsigned char*>(p2);
    for (int i = 0; i < std::min(n1, n2); ++i)
      if (std::tolower(a[i]) != std::tolower(b[i])) return std::tolower(a[i]) - std::tolower(b[i]);
    return n1 - n2;
  }
  sqlite3* Open(int flags) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path_.c_str(), &db, flags, nullptr), SQLITE_OK);
    return db;
  }
  // Opens the file as the server does, counting the REINDEX statements that
  // the registration runs.
  sqlite3* OpenRegistered(int flags, int* reindexes) {
    sqlite3* db = Open(flags);
    // SQLite calls the authorizer while it compiles a statement and names each action. Answering
    // SQLITE_OK lets everything through, so registration runs as usual while the counter goes up.
    sqlite3_set_authorizer(
        db,
        [](void* count, int action, const char*, const char*, const char*, const char*) {
          if (action == SQLITE_REINDEX) ++*static_cast<int*>(count);
          return SQLITE_OK;
        },
        reindexes);
    EXPECT_TRUE(RegisterFunctions(db));
    // Removed before returning, so that the caller's later statements neither add to the count nor
    // use its pointer.
    sqlite3_set_authorizer(db, nullptr, nullptr);
    return db;
  }
  // Joins the first column of all rows with ";", so that a single string shows both the values and
  // their order.
  static std::string Text(sqlite3* db, const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK) {
      while (sqlite3_step(stmt) == SQLITE_ROW) {
        if (!out.empty()) out += ";";
        const auto* t = sqlite3_column_text(stmt, 0);
        out += t ? reinterpret_cast<const char*>(t) : "NULL";
      }
    } else {
      out = std::string("error: ") + sqlite3_errmsg(db);
    }
    sqlite3_finalize(stmt);
    return out;
  }

  std::string dir_, path_;
};

TEST_F(CollationVersion, AnIndexOfAnotherOrderIsRebuiltOnceWhenOpened) {
  int reindexes = 0;
  sqlite3* db = OpenRegistered(SQLITE_OPEN_READWRITE, &reindexes);
  EXPECT_EQ(reindexes, 1);
  // The check walks the index under the collation now registered and would report entries left in
  // the old order.
  EXPECT_EQ(Text(db, "PRAGMA integrity_check"), "ok");
  // INDEXED BY makes the statement fail if the index cannot be used. Without it a plain table scan
  // could find the row and hide a stale index.
  EXPECT_EQ(Text(db, "SELECT Name FROM Client INDEXED BY ClientName WHERE Name = 'école'"),
            "École");
  EXPECT_EQ(Text(db, "SELECT Name FROM Client INDEXED BY ClientName ORDER BY Name"),
            "a_b;a-b;a1b;ab;École;Émile;Zeta");
  // The recorded version is what a later opening can compare with its own order; the second half
  // of the test relies on it to skip the rebuild.
  EXPECT_EQ(Text(db, "SELECT version LIKE 'icu %' FROM sys_collations WHERE name = 'TSQL'"), "1");
  sqlite3_close(db);

  reindexes = 0;
  db = OpenRegistered(SQLITE_OPEN_READWRITE, &reindexes);
  EXPECT_EQ(reindexes, 0) << "indexed again, though under the same order";
  sqlite3_close(db);
}

// On a read-only file registration must still succeed, though it can neither rebuild the index nor
// create sys_collations. The absence of that table leaves the work to the next writable opening,
// after which the integrity check passes.
TEST_F(CollationVersion, ACatalogueThatCannotBeWrittenStillOpens) {
  int reindexes = 0;
  sqlite3* db = OpenRegistered(SQLITE_OPEN_READONLY, &reindexes);
  EXPECT_EQ(Text(db, "SELECT count(*) FROM Client"), "7");
  EXPECT_EQ(Text(db, "SELECT count(*) FROM sqlite_schema WHERE name = 'sys_collations'"), "0");
  sqlite3_close(db);
  db = OpenRegistered(SQLITE_OPEN_READWRITE, &reindexes);
  EXPECT_EQ(Text(db, "PRAGMA integrity_check"), "ok");
  sqlite3_close(db);
}

}  // namespace
}  // namespace zv::sqlserver::tsql
