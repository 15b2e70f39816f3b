#include "platform/sqlserver/statement.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "platform/sqlserver/errors.h"
#include "platform/sqlserver/statement_steps.h"

namespace zv::sqlserver {

namespace {

// The FOR XML AUTO shape of a procedure's statement: one element per source
// table in the order its columns first appear; a computed column joins the
// element of the column before it (the first element when it leads).
tsql::Statement XmlShapeOf(sqlite3_stmt* stmt) {
  tsql::Statement shape;
  tsql::XmlShape xml;
  const int ncols = sqlite3_column_count(stmt);
  std::vector<int> element(ncols, -1);
  for (int c = 0; c < ncols; ++c) {
    const char* table = sqlite3_column_table_name(stmt, c);
    if (table == nullptr) continue;
    auto it = std::find(xml.elements.begin(), xml.elements.end(), Text(table));
    element[c] = static_cast<int>(it - xml.elements.begin());
    if (it == xml.elements.end()) xml.elements.emplace_back(table);
  }
  if (xml.elements.empty()) xml.elements.emplace_back("row");
  int previous = 0;
  for (int c = 0; c < ncols; ++c) {
    if (element[c] < 0) element[c] = previous;
    previous = element[c];
    Text name = sqlite3_column_name(stmt, c);
    xml.columns.push_back({element[c], name});
    shape.result.push_back({name, DeclaredType(stmt, c)});
  }
  shape.for_xml = std::move(xml);
  return shape;
}

// One value of the current row to the XML writer, read as the column's type.
void WriteValue(tsql::XmlAutoWriter& writer, sqlite3_stmt* stmt, int c, SqlType type) {
  const StoredValue v = Stored(stmt, c, type);
  if (v.kind == StoredValue::kNull) {
    writer.Null();
  } else if (v.kind == StoredValue::kText && type != SqlType::DateTime) {
    writer.Text(v.text);  // what ReadColumn makes of it is this text
  } else if (v.kind == StoredValue::kInteger &&
             ((type == SqlType::Int || type == SqlType::Unknown)
                  ? v.integer >= std::numeric_limits<std::int32_t>::min() &&
                        v.integer <= std::numeric_limits<std::int32_t>::max()
                  : type == SqlType::SmallInt && v.integer >= -32768 && v.integer <= 32767)) {
    // A Long or an Integer: its decimal digits, as the writer formats those.
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, v.integer);
    writer.Text(std::string_view(digits, static_cast<std::size_t>(end - digits)));
  } else {
    writer.Value(ToVariant(v, type));
  }
}

}  // namespace

Explained Explain(sqlite3* db, const Text& sql) {
  // The steps of a program that cannot fail, and the functions it may call.
  static constexpr std::string_view kSafeSteps[] = {
      "Init", "Goto",  "Halt", "ResultRow", "Variable", "Integer",  "Int64",   "Null",
      "Copy", "SCopy", "Once", "If",        "IfNot",    "IsNull",   "NotNull", "Eq",
      "Ne",   "Lt",    "Le",   "Gt",        "Ge",       "Function", "PureFunc"};
  static constexpr std::string_view kSafeFunctions[] = {"last_insert_rowid", "changes",
                                                        "total_changes"};
  Explained out;
  StatementGuard q;
  if (sqlite3_prepare_v2(db, ("EXPLAIN " + sql).c_str(), -1, &q.stmt, nullptr) != SQLITE_OK)
    return out;
  out.reaches_tables = false;
  bool safe = true;
  int rc;
  while ((rc = sqlite3_step(q.stmt)) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(q.stmt, 1));
    const std::string_view step = text ? text : "";
    if (step == "Transaction") out.reaches_tables = true;
    if (std::find(std::begin(kSafeSteps), std::end(kSafeSteps), step) == std::end(kSafeSteps)) {
      safe = false;
    } else if (step == "Function" || step == "PureFunc") {
      // P4 reads "name(arguments)".
      const auto* p4 = reinterpret_cast<const char*>(sqlite3_column_text(q.stmt, 5));
      const std::string_view call = p4 ? p4 : "";
      const std::string_view name = call.substr(0, call.find('('));
      if (std::find(std::begin(kSafeFunctions), std::end(kSafeFunctions), name) ==
          std::end(kSafeFunctions))
        safe = false;
    }
  }
  if (rc != SQLITE_DONE) return Explained{};
  out.may_fail = out.reaches_tables || !safe;
  return out;
}

SqlType DeclaredType(sqlite3_stmt* stmt, int c) {
  const char* decl = sqlite3_column_decltype(stmt, c);
  return decl ? tsql::ParseDeclaredType(decl) : SqlType::Unknown;
}

void FailStep(sqlite3_stmt* stmt, const Text* procedure) {
  std::string message = sqlite3_errmsg(sqlite3_db_handle(stmt));
  sqlite3_reset(stmt);
  if (procedure) message = "Procedure " + *procedure + ": " + message;
  Fail(std::move(message));
}

// A text command's statement names its columns as the T-SQL text wrote them
// and types them as the translator did, where it could.
void StatementPlan::ReadLayout(const tsql::Statement* text) {
  const int now = sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_REPREPARE, 0);
  if (layout && reprepares == now) return;
  reprepares = now;
  const int ncols = sqlite3_column_count(stmt);
  auto read = std::make_shared<ResultLayout>();
  const bool named = text && text->result.size() == static_cast<std::size_t>(ncols);
  std::vector<Text> names;
  for (int c = 0; c < ncols; ++c) {
    SqlType type = SqlType::Unknown;
    if (text && c < static_cast<int>(text->result.size())) type = text->result[c].type;
    if (type == SqlType::Unknown) type = DeclaredType(stmt, c);
    Text name = named ? text->result[c].name : Text(sqlite3_column_name(stmt, c));
    read->columns.push_back({name, type});
    read->types.push_back(type);
    names.push_back(std::move(name));
  }
  read->index = automation::NameIndex(std::move(names));
  layout = std::move(read);
  if (!text) shape = std::make_unique<tsql::Statement>(XmlShapeOf(stmt));
}

RowStore StatementPlan::ReadRows(int rc, const Text* procedure) {
  RowStore store(layout->columns.size());
  store.Reserve(rows_hint, bytes_hint);
  for (; rc == SQLITE_ROW; rc = sqlite3_step(stmt)) store.Append(stmt, layout->types);
  if (rc != SQLITE_DONE) FailStep(stmt, procedure);
  rows_hint = store.size();
  bytes_hint = store.bytes();
  return store;
}

void StatementPlan::WriteXml(int rc, const tsql::Statement* text, Text* xml,
                             const Text* procedure) {
  // Room for as much text as the statement wrote last time, at once.
  const std::size_t xml_before = xml->size();
  xml->reserve(xml_before + bytes_hint);
  tsql::XmlAutoWriter writer(text ? *text : *shape, xml);
  const std::vector<SqlType>& types = layout->types;
  const std::size_t ncols = types.size();
  for (; rc == SQLITE_ROW; rc = sqlite3_step(stmt)) {
    for (std::size_t c = 0; c < ncols; ++c) WriteValue(writer, stmt, static_cast<int>(c), types[c]);
    writer.EndRow();
  }
  if (rc != SQLITE_DONE) FailStep(stmt, procedure);
  writer.Finish();
  bytes_hint = xml->size() - xml_before;
}

void StatementPlan::StepToEnd(int rc, const Text* procedure) {
  while (rc == SQLITE_ROW) rc = sqlite3_step(stmt);
  if (rc != SQLITE_DONE) FailStep(stmt, procedure);
}

}  // namespace zv::sqlserver
