// The server's conversions, LIKE, PATINDEX and collation, as the translated
// statements meet them through SQLite.
#include <gtest/gtest.h>

#include "platform/sqlserver/tsql/internal.h"
#include "platform/sqlserver/tsql/tests/schema_db.h"

namespace zv::sqlserver::tsql {
namespace {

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
  };
  for (const Case& c : cases)
    EXPECT_EQ(internal::LikeMatch(c.value, c.pattern), c.match) << c.value << " LIKE " << c.pattern;
  EXPECT_TRUE(internal::LikeMatch("x%y", "x!%y", U'!'));
  EXPECT_FALSE(internal::LikeMatch("xzy", "x!%y", U'!'));
}

TEST(PatIndex, Positions) {
  EXPECT_EQ(internal::PatIndex("%#%", "Sign #2"), 6);
  EXPECT_EQ(internal::PatIndex("%#%", "Light Pole"), 0);
  EXPECT_EQ(internal::PatIndex("%#%", "#"), 1);
  EXPECT_EQ(internal::PatIndex("%[0-9]%", "ab3c"), 3);
  EXPECT_EQ(internal::PatIndex("ab%", "abc"), 1);
  EXPECT_EQ(internal::PatIndex("ab%", "cab"), 0);
  EXPECT_EQ(internal::PatIndex("%ü%", "aü"), 2);  // characters, not bytes
}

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
    const auto iso = internal::ParseDateTime(c.text);
    EXPECT_EQ(iso.value_or(""), c.iso) << c.text;
  }
}

TEST(Conversions, Numbers) {
  EXPECT_EQ(internal::ParseInt(" -42 "), -42);
  EXPECT_EQ(internal::ParseInt("2147483647"), 2147483647);
  EXPECT_FALSE(internal::ParseInt("2147483648"));
  EXPECT_FALSE(internal::ParseInt("1.5"));
  EXPECT_FALSE(internal::ParseInt("1 OR 1=1"));
  EXPECT_FALSE(internal::ParseInt(""));
  EXPECT_EQ(internal::ParseMoney("12.5"), 125000);
  EXPECT_EQ(internal::ParseMoney("-0.00005"), -1);
  EXPECT_EQ(internal::ParseMoney("1.23454"), 12345);
  EXPECT_FALSE(internal::ParseMoney("1,5"));
  EXPECT_EQ(internal::FormatMoney(135050, 4), "13.5050");
  EXPECT_EQ(internal::FormatMoney(-5, 4), "-0.0005");
  EXPECT_EQ(internal::FormatMoney(125050, 2), "12.51");
}

// The registered functions, as SQLite calls them.
class Registered : public ::testing::Test {
 protected:
  std::string One(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_.handle(), sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sql;
    std::string out;
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
      const auto* text = sqlite3_column_text(stmt, 0);
      out = text ? reinterpret_cast<const char*>(text) : "NULL";
    } else {
      out = std::string("error: ") + sqlite3_errmsg(db_.handle());
    }
    sqlite3_finalize(stmt);
    return out;
  }
  testing::SchemaDb db_;
};

TEST_F(Registered, CollationIgnoresCaseAndTrailingBlanks) {
  EXPECT_EQ(One("SELECT 'Acme' = 'ACME  ' COLLATE TSQL"), "1");
  EXPECT_EQ(One("SELECT ' Acme' = 'Acme' COLLATE TSQL"), "0");
  EXPECT_EQ(One("SELECT 'a' < 'B' COLLATE TSQL"), "1");
}

TEST_F(Registered, LikeReplacesSqlitesOwn) {
  EXPECT_EQ(One("SELECT 'Bcme' LIKE '[ab]cme'"), "1");
  EXPECT_EQ(One("SELECT 'x%y' LIKE 'x!%y' ESCAPE '!'"), "1");
  EXPECT_EQ(One("SELECT NULL LIKE 'a'"), "NULL");
}

TEST_F(Registered, Conversions) {
  EXPECT_EQ(One("SELECT tsql_int(' 12 ')"), "12");
  EXPECT_EQ(One("SELECT tsql_int('x')").rfind("error: Conversion failed", 0), 0u);
  EXPECT_EQ(One("SELECT tsql_int(3000000000)").rfind("error: Arithmetic overflow", 0), 0u);
  EXPECT_EQ(One("SELECT tsql_money('12.5')"), "125000");
  EXPECT_EQ(One("SELECT tsql_datetime('01/15/2003')"), "2003-01-15 00:00:00");
  EXPECT_EQ(One("SELECT tsql_datetime('nope')").rfind("error: Conversion failed", 0), 0u);
  EXPECT_EQ(One("SELECT tsql_date_text('2003-01-05 16:45:00', 101)"), "01/05/2003");
  EXPECT_EQ(One("SELECT tsql_date_text('2003-01-05 16:45:00', 112)"), "20030105");
  EXPECT_EQ(One("SELECT tsql_date_text('2003-01-05 16:45:00', 120)"), "2003-01-05 16:45:00");
  EXPECT_EQ(One("SELECT tsql_date_text('2003-01-05 16:45:00', 0)"), "Jan  5 2003  4:45PM");
  EXPECT_EQ(One("SELECT tsql_money_text(125050)"), "12.51");
  EXPECT_EQ(One("SELECT tsql_patindex('%#%', 'Sign #2')"), "6");
  EXPECT_EQ(One("SELECT tsql_patindex('%#%', NULL)"), "NULL");
  EXPECT_EQ(One("SELECT length(tsql_getdate())"), "19");
}

}  // namespace
}  // namespace zv::sqlserver::tsql
