// The inline part of values.h, for the loops that read rows and bind
// parameters (a row reader, the cursor, a procedure's run): what Stored and
// BindVariant do, without a call per value. Private to the server.
#pragma once

#include <sqlite3.h>

#include <string>

#include "platform/automation/conversions.h"
#include "platform/sqlserver/values.h"

namespace zv::sqlserver {

// Stored's body.
inline StoredValue StoredAt(sqlite3_stmt* stmt, int c, SqlType type) {
  StoredValue v;
  const int storage = sqlite3_column_type(stmt, c);
  if (storage == SQLITE_NULL) return v;
  if (storage == SQLITE_INTEGER && type != SqlType::VarChar) {
    v.kind = StoredValue::kInteger;
    v.integer = sqlite3_column_int64(stmt, c);
  } else if (storage == SQLITE_FLOAT && type != SqlType::VarChar) {
    v.kind = StoredValue::kReal;
    v.real = sqlite3_column_double(stmt, c);
  } else {
    // Text and blobs as they are; a number of a VarChar column as SQLite writes it.
    const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
    v.kind = StoredValue::kText;
    v.text =
        std::string_view(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, c)));
  }
  return v;
}

// BindVariant for a value that outlives the statement's run (and its bindings,
// which are cleared after it): text is bound where it lies, a date through
// *iso, which must live as long; nothing is copied into SQLite.
inline void BindInPlace(sqlite3_stmt* stmt, int i, const Variant& v, std::string* iso) {
  switch (v.type()) {
    case automation::VarType::Date:
      automation::FormatIsoDateTime(v.as<automation::Date>(), ' ', iso);
      sqlite3_bind_text(stmt, i, iso->data(), static_cast<int>(iso->size()), SQLITE_STATIC);
      break;
    case automation::VarType::Text: {
      const Text& t = v.as<Text>();
      sqlite3_bind_text(stmt, i, t.data(), static_cast<int>(t.size()), SQLITE_STATIC);
      break;
    }
    default:
      BindVariant(stmt, i, v);
  }
}

}  // namespace zv::sqlserver
