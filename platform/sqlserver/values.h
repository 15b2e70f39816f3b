// Values as the server stores and hands them out: a parameter's Variant bound
// by the storage rules, a column of a statement's row as SQLite stores it
// (StoredValue) and as its declared type makes it (a Variant), rows kept
// compactly as stored (RowStore), and the layout of a result's columns.
//
// Nothing here keeps state but what an object holds: a RowStore or a
// ResultLayout may be read from any thread once it is filled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "platform/automation/name_index.h"
#include "platform/automation/variant.h"
#include "platform/sqlserver/tsql/tsql.h"

struct sqlite3_stmt;

namespace zv::sqlserver {

using automation::Text;
using automation::Variant;
using tsql::SqlType;

struct ResultColumn {
  Text name;
  SqlType type = SqlType::Unknown;
};

// The columns of a result as the server hands them out: names as the
// statement or the T-SQL text spells them, declared types, and the index by
// name. Made once per prepared statement and shared by every result it gives,
// so it is never changed after it is made.
struct ResultLayout {
  ResultLayout();
  std::vector<ResultColumn> columns;
  std::vector<SqlType> types;  // the columns' types again, side by side
  automation::NameIndex index;
  // Unique in the process: a reader may keep what it worked out for a layout
  // (field positions) under this number, which no other layout ever has.
  std::uint64_t id;
};

// A value of a row as SQLite stores it, before the conversion to the column's
// declared type. Text views point into the statement or the store it came from
// and last as long as that row does.
struct StoredValue {
  enum Kind : std::uint8_t { kNull, kInteger, kReal, kText };
  Kind kind = kNull;
  std::int64_t integer = 0;
  double real = 0;
  std::string_view text;
};

// Column c of stmt's current row as stored. A VarChar column is always taken
// as text (SQLite's own text of a number), as ReadColumn takes it.
StoredValue Stored(sqlite3_stmt* stmt, int c, SqlType type);
// The value of the declared type, by ReadColumn's rules:
// ReadColumn(stmt, c, t) == ToVariant(Stored(stmt, c, t), t).
Variant ToVariant(const StoredValue& v, SqlType type);
// The same into *out; a text reuses the string *out holds.
void AssignVariant(const StoredValue& v, SqlType type, Variant* out);

// Binds v to parameter i of stmt by the storage rules: Long/Integer/Boolean as
// integer (true 1), Double as real, Currency as integer ten-thousandths, Date as
// ISO text "yyyy-mm-dd hh:mm:ss", Text as text, Null/Empty/Missing as NULL.
void BindVariant(sqlite3_stmt* stmt, int i, const Variant& v);

// Reads column c of the current row as its declared type (see the README of
// the database folder).
Variant ReadColumn(sqlite3_stmt* stmt, int c, SqlType type);

// Whether v is a text holding a NUL character, which no parameter accepts:
// SQLite's text functions read a text only up to its first NUL.
inline bool HoldsNul(const Variant& v) {
  return v.holds<Text>() && v.as<Text>().find('\0') != Text::npos;
}

// Rows read from a statement and kept compactly: per value a tag and the
// integer, real or text bytes, no Variant and no allocation of its own, in
// blocks that are never moved once written. Read-only once filled; a reader
// decodes one row at a time.
class RowStore {
 public:
  RowStore() = default;
  explicit RowStore(std::size_t columns) : columns_(columns) {}
  RowStore(RowStore&&) noexcept = default;
  RowStore& operator=(RowStore&&) noexcept = default;

  // Appends stmt's current row, each column read as types[c] is read.
  void Append(sqlite3_stmt* stmt, std::span<const SqlType> types);
  // Appends a row of values (count: the store's columns).
  void Append(std::span<const StoredValue> values);
  std::size_t size() const noexcept { return rows_.size(); }
  std::size_t columns() const noexcept { return columns_; }
  // Row r's values into *out (one per column); their texts point into the store.
  void Read(std::size_t r, std::vector<StoredValue>* out) const;
  // Bytes held, to size the next store of the same statement.
  std::size_t bytes() const noexcept { return bytes_; }
  // Room for about this many rows and bytes before the store grows.
  void Reserve(std::size_t rows, std::size_t bytes);

 private:
  char* Room(std::size_t n);
  std::size_t columns_ = 0;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t block_size_ = 0;  // of the last block
  std::size_t used_ = 0;        // bytes used in the last block
  std::size_t bytes_ = 0;
  std::size_t first_block_ = 0;    // the size Reserve asked for
  std::vector<const char*> rows_;  // where each row starts
  std::vector<StoredValue> scratch_;
};

}  // namespace zv::sqlserver
