// The T-SQL text commands of the embedded database server: a lexer and a
// translator for the subset of T-SQL that the business objects send, into
// SQLite statements, and the FOR XML AUTO writer for their results.
//
// Translation is pure: it reads the catalogue only through Catalog and touches
// no database. Anything outside the subset is refused with an Error that names
// the construct; nothing is guessed. Every string literal of the batch becomes
// a bound parameter of the emitted statement, so no text inside a literal can
// become SQL.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/error.h"
#include "platform/automation/variant.h"

struct sqlite3;

namespace zv::sqlserver::tsql {

using automation::Text;
using automation::Variant;

// The declared types that the server knows.
enum class SqlType { Int, SmallInt, Bit, Money, DateTime, VarChar, Float, Unknown };

// Reads a declared type ("INT", "varchar(50)", "MONEY", "datetime", ...).
SqlType ParseDeclaredType(std::string_view declared);

struct ColumnInfo {
  Text name;
  SqlType type = SqlType::Unknown;
};

// What the translator may ask of the catalogue.
class Catalog {
 public:
  virtual ~Catalog() = default;
  // The columns of a table, in order, or null when there is no such table.
  // Names match without regard to case.
  virtual const std::vector<ColumnInfo>* Columns(std::string_view table) const = 0;
};

// One value bound to a SQLite parameter of an emitted statement: either a
// literal of the batch, or the value of the ADO parameter at marker_index
// (the n-th "?" of the batch, 0-based).
struct Bind {
  Variant literal;
  int marker_index = -1;
};

// Where FOR XML AUTO puts each result column.
struct XmlColumn {
  int element = 0;  // index into XmlShape::elements
  Text attribute;   // the result column's name
};
struct XmlShape {
  std::vector<Text> elements;  // element names, outermost first
  std::vector<XmlColumn> columns;
};

struct Statement {
  std::string sql;                 // SQLite text with ?1, ?2, ... parameters
  std::vector<Bind> binds;         // binds[i] is ?(i+1)
  std::vector<ColumnInfo> result;  // result columns, names as written; empty when none
  std::optional<XmlShape> for_xml; // set for SELECT ... FOR XML AUTO
};

struct Batch {
  std::vector<Statement> statements;
  // Temporary tables the batch creates, to be dropped when the command ends.
  std::vector<Text> temp_tables;
};

// Translates a batch. Throws Error(kFail-family number, "", description naming
// the construct) for anything outside the subset or any syntax error.
Batch Translate(std::string_view text, const Catalog& catalog);

// Appends the FOR XML AUTO text of rows (values typed as the statement's result
// columns) to *out.
void WriteXmlAuto(const Statement& statement, const std::vector<std::vector<Variant>>& rows,
                  std::string* out);

// Registers on a connection the collation "TSQL" (case-insensitive, trailing
// blanks ignored, as the server's default collation), and the functions the
// translated statements and the stored procedures use (T-SQL LIKE, patindex,
// isnull, ...). Call once per connection.
void RegisterFunctions(sqlite3* db);

}  // namespace zv::sqlserver::tsql
