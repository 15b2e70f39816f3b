// The T-SQL text commands of the embedded database server: a lexer and a
// translator for the subset of T-SQL that the business objects send, into
// SQLite statements, and the FOR XML AUTO writer for their results.
//
// Translation is pure: it reads the catalogue only through Catalog and touches
// no database. Anything outside the subset is refused with an Error that names
// the construct; nothing is guessed. Every string literal of the batch becomes
// a bound parameter of the emitted statement, so no text inside a literal can
// become SQL. The functions keep no state: any thread may call them at once,
// each with its own catalogue and output.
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

// The number of every error the translator raises: the provider's number for a
// command that the server rejects (syntax, unknown names, unsupported T-SQL,
// a literal that does not convert). The source is empty; the description names
// the construct and never holds the text of a literal.
inline constexpr std::int32_t kCommandError = static_cast<std::int32_t>(0x80040E14u);

// The declared types that the server knows.
enum class SqlType { Int, SmallInt, Bit, Money, DateTime, VarChar, Float, Unknown };

// Reads a declared type ("INT", "varchar(50)", "MONEY", "datetime", ...).
SqlType ParseDeclaredType(std::string_view declared);

// A SQLite identifier in double quotes, its own double quotes doubled.
std::string QuoteName(std::string_view name);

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

// One token of a batch, as the server's lexer reads it.
enum class TokenKind {
  End,         // after the last token
  Word,        // a plain name or keyword; value is the text as written
  QuotedName,  // [name] or "name"; value without the delimiters, ]] and "" undoubled
  String,      // 'text' or N'text'; value without the quotes, '' undoubled
  Number,      // 7, 12.5, 1e3; value as written
  Marker,      // ? (a positional parameter)
  Symbol,      // an operator or punctuation: ( ) , . ; = <> != < > <= >= + - * / %
};
struct Token {
  TokenKind kind = TokenKind::End;
  Text value;
  std::size_t offset = 0;  // where the token starts in the batch
};

// Splits a batch into tokens; comments (-- and nested /* */) and blanks are
// dropped. A number ends where a number cannot go on, so "7AND" is 7 then AND.
// Throws Error(kCommandError) for an unclosed quote, bracket or comment and for
// a character that no token can start with.
std::vector<Token> Lex(std::string_view text);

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
  std::string sql;                  // SQLite text with ?1, ?2, ... parameters
  std::vector<Bind> binds;          // binds[i] is ?(i+1)
  std::vector<ColumnInfo> result;   // result columns, names as written; empty when none
  std::optional<XmlShape> for_xml;  // set for SELECT ... FOR XML AUTO
};

struct Batch {
  std::vector<Statement> statements;
  // Temporary tables the batch creates (names as the SQLite text spells them,
  // "#T"), to be dropped when the command ends.
  std::vector<Text> temp_tables;
};

// Translates a batch. Throws Error(kCommandError, "", description naming the
// construct) for anything outside the subset, any syntax error, an unknown or
// ambiguous name and a literal that cannot take the type it is compared with;
// nothing is returned then. Runs in time linear in the length of the text.
Batch Translate(std::string_view text, const Catalog& catalog);

// Appends the FOR XML AUTO text of rows (values typed as the statement's result
// columns; each row has one value per column) to *out. Does nothing for a
// statement without for_xml. Throws Error(kCommandError) when a row has the
// wrong number of values; *out may then hold the elements written before.
void WriteXmlAuto(const Statement& statement, const std::vector<std::vector<Variant>>& rows,
                  std::string* out);

// The same text written a row at a time, for a caller that reads its rows one
// by one and keeps none of them: the values of each row in column order (one
// call each), EndRow after the last, Finish after the last row. With a single
// element the text goes to *out as the values come; with nested elements a
// row is held (formatted) until it ends, to be compared with the row before.
// A writer of a statement without for_xml writes nothing. Throws
// Error(kCommandError) for a row with more or fewer values than the statement
// has columns; *out may then hold part of that row.
class XmlAutoWriter {
 public:
  XmlAutoWriter(const Statement& statement, std::string* out);
  XmlAutoWriter(const XmlAutoWriter&) = delete;
  XmlAutoWriter& operator=(const XmlAutoWriter&) = delete;

  // A null: the column is left out of its element.
  void Null();
  // A value that is text as it stands; escaped on writing.
  void Text(std::string_view text);
  // A typed value, written as WriteXmlAuto writes it for the column's type.
  void Value(const Variant& value);
  void EndRow();
  // Closes the elements still open; the writer takes no rows afterwards.
  void Finish();

 private:
  struct Slot {
    bool present = false;
    std::string text;
    friend bool operator==(const Slot&, const Slot&) = default;
  };
  Slot* Next();
  void CloseTo(std::size_t depth);

  const Statement& statement_;
  const XmlShape* shape_;  // null: nothing to write
  std::string* out_;
  std::vector<std::string> elements_;    // the element names, encoded
  std::vector<std::string> attributes_;  // per column: ' name="', encoded
  std::size_t column_ = 0;               // the next column of the current row
  // Nested elements: the formatted values of this row and the row before, per level.
  std::vector<std::vector<Slot>> current_, previous_;
  std::size_t open_ = 0;        // elements open from the outermost down
  bool start_pending_ = false;  // the innermost open element's start tag lacks its ">"
  bool first_ = true;
};

// Registers on a connection the collation "TSQL" (the server's default
// collation: dictionary order without regard to case, with regard to accents,
// trailing blanks ignored; an ICU collator of the connection's own), the
// function like() with two and three arguments (T-SQL patterns: %, _, [abc],
// [a-z], [^...], without regard to case by Unicode case folding; it replaces
// SQLite's own LIKE on that connection), and the helpers the translated
// statements call (tsql_patindex, tsql_int, tsql_money, tsql_float,
// tsql_datetime, tsql_date_text, tsql_money_text, tsql_getdate, and the checked
// arithmetic tsql_int_ops, tsql_money_ops, tsql_divisor, tsql_int_result, which
// raise the server's divide-by-zero and overflow errors; a procedure body may
// call them too). A catalogue whose TSQL indexes were built under another order
// is reindexed (once; a catalogue that cannot be written is left as it is).
// Call once per connection. Returns false, with whatever was registered before
// the failure left in place, when SQLite or ICU refuses a registration.
bool RegisterFunctions(sqlite3* db);

}  // namespace zv::sqlserver::tsql
