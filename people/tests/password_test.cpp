// The password functions of the stored procedures, on a plain SQLite
// connection: a salted hash that never equals the password, a check that
// accepts only the password hashed, and NULLs and foreign texts answered
// without an error.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <string>

#include "platform/sqlserver/password_functions.h"

namespace zv::sqlserver {
namespace {

// Exercises pwhash and pwhash_verify as SQL sees them, each through a SELECT on a private
// in-memory database. SetUp must register the functions first, because SQLite keeps them per
// connection. Value runs a query and turns its first column into an optional string, so that a
// NULL answer and an empty text stay apart.
class PasswordFunctionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    RegisterPasswordFunctions(db_);
  }
  void TearDown() override { sqlite3_close(db_); }

  // The one value of a query, nullopt for NULL.
  std::optional<std::string> Value(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db_);
    EXPECT_EQ(sqlite3_step(stmt), SQLITE_ROW) << sqlite3_errmsg(db_);
    std::optional<std::string> out;
    // sqlite3_column_text answers a null pointer for NULL, and a string must not be built from
    // that.
    if (sqlite3_column_type(stmt, 0) != SQLITE_NULL) {
      out = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    }
    // The text belongs to the statement, so it is copied before this call. A statement left open
    // would also make sqlite3_close fail in TearDown.
    sqlite3_finalize(stmt);
    return out;
  }

  sqlite3* db_ = nullptr;
};

TEST_F(PasswordFunctionsTest, TheHashIsSaltedAndOnlyItsPasswordMatches) {
  const std::string hash = *Value("SELECT pwhash('s3cret pass')");
  EXPECT_EQ(hash.rfind("$argon2", 0), 0u) << hash;
  EXPECT_EQ(hash.find("s3cret"), std::string::npos);
  EXPECT_NE(*Value("SELECT pwhash('s3cret pass')"), hash) << "a fresh salt every time";

  // Near misses: one letter short, another case, a trailing blank and nothing at all.
  struct Case {
    const char* password;
    const char* verdict;
  } cases[] = {{"s3cret pass", "1"},
               {"s3cret pas", "0"},
               {"S3cret pass", "0"},
               {"s3cret pass ", "0"},
               {"", "0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password);
    EXPECT_EQ(*Value("SELECT pwhash_verify('" + hash + "', '" + c.password + "')"), c.verdict);
  }
}

TEST_F(PasswordFunctionsTest, NullsAndForeignTextsAnswerWithoutAnError) {
  EXPECT_EQ(Value("SELECT pwhash(NULL)"), std::nullopt);
  EXPECT_EQ(*Value("SELECT pwhash_verify(NULL, 'x')"), "0");
  EXPECT_EQ(*Value("SELECT pwhash_verify(pwhash('x'), NULL)"), "0");
  EXPECT_EQ(*Value("SELECT pwhash_verify('x', 'x')"), "0") << "a clear text is no hash";
  EXPECT_EQ(*Value("SELECT pwhash_verify(42, '42')"), "0");
  // The right prefix followed by 400 hex zeros: a malformed hash must answer 0, not raise.
  EXPECT_EQ(*Value("SELECT pwhash_verify('$argon2id$' || hex(zeroblob(200)), 'x')"), "0");
  // An empty password is hashed like any other; only NULL is special.
  EXPECT_EQ(*Value("SELECT pwhash_verify(pwhash(''), '')"), "1");
}

TEST_F(PasswordFunctionsTest, NonAsciiPasswordsCompareByTheirBytes) {
  const std::string hash = *Value("SELECT pwhash('pässwörd')");
  EXPECT_EQ(*Value("SELECT pwhash_verify('" + hash + "', 'pässwörd')"), "1");
  EXPECT_EQ(*Value("SELECT pwhash_verify('" + hash + "', 'passwoerd')"), "0");
}

}  // namespace
}  // namespace zv::sqlserver
