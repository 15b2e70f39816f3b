// Placeholder until the translator lands: declared types and the collation
// are real; text commands are refused.
#include "platform/sqlserver/tsql/tsql.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace zv::sqlserver::tsql {

// Maps declared column types to SqlType and gives SQLite a text ordering under the name TSQL. The
// two share no state; SQLite calls CompareTsql back when a statement uses that collation.
// Translate throws on every call, so no Batch comes out of it.
SqlType ParseDeclaredType(std::string_view declared) {
  std::string t;
  for (char c : declared) {
    // Stopping here drops the length, so "varchar(50)" becomes VARCHAR; a leading blank leaves t
    // empty, which yields Unknown.
    if (c == '(' || c == ' ') break;
    t += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  if (t == "INT" || t == "INTEGER") return SqlType::Int;
  if (t == "SMALLINT" || t == "TINYINT") return SqlType::SmallInt;
  if (t == "BIT") return SqlType::Bit;
  if (t == "MONEY" || t == "SMALLMONEY") return SqlType::Money;
  if (t == "DATETIME" || t == "SMALLDATETIME") return SqlType::DateTime;
  if (t == "VARCHAR" || t == "NVARCHAR" || t == "CHAR" || t == "NCHAR" || t == "TEXT" ||
      t == "NTEXT")
    return SqlType::VarChar;
  if (t == "FLOAT" || t == "REAL") return SqlType::Float;
  return SqlType::Unknown;
}

Batch Translate(std::string_view, const Catalog&) {
  throw automation::Error(automation::errors::kFail, "", "T-SQL text commands are not supported");
}

void WriteXmlAuto(const Statement&, const std::vector<std::vector<Variant>>&, std::string*) {}

namespace {
// Case-insensitive, trailing blanks ignored.
int CompareTsql(void*, int n1, const void* p1, int n2, const void* p2) {
  // Unsigned bytes keep values from 0x80 up non-negative, as std::tolower requires.
  auto a = static_cast<const unsigned char*>(p1);
  auto b = static_cast<const unsigned char*>(p2);
  while (n1 > 0 && a[n1 - 1] == ' ') --n1;
  while (n2 > 0 && b[n2 - 1] == ' ') --n2;
  int n = std::min(n1, n2);
  for (int i = 0; i < n; ++i) {
    int ca = std::tolower(a[i]), cb = std::tolower(b[i]);
    if (ca != cb) return ca - cb;
  }
  // With the common part equal, the shorter text sorts first: "ab" against "ABC " gives 2 - 3 =
  // -1.
  return n1 - n2;
}
}  // namespace

void RegisterFunctions(sqlite3* db) {
  // The collation belongs to this connection alone, so register it before running SQL that names
  // TSQL.
  sqlite3_create_collation(db, "TSQL", SQLITE_UTF8, nullptr, CompareTsql);
}

}  // namespace zv::sqlserver::tsql
