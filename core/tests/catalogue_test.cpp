// Every registered class against the catalogue built from database/: each
// procedure a class names exists, declares every parameter the class assigns
// by name, and returns every column the class's row reader takes. A class
// added later that names a procedure, parameter or column the database does
// not have fails here.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <set>

#include "core/classes.h"
#include "platform/sqlserver/server.h"
#include "tests/fixture.h"

namespace zv::core {
namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The column names of the first statement of a procedure that returns rows.
std::set<std::string> ResultColumns(sqlite3* db, const sqlserver::Procedure& proc) {
  for (const std::string& sql : proc.statements) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << proc.name << ": " << sqlite3_errmsg(db);
      continue;
    }
    std::set<std::string> names;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i)
      names.insert(Lower(sqlite3_column_name(stmt, i)));
    sqlite3_finalize(stmt);
    if (!names.empty()) return names;
  }
  return {};
}

class CatalogueTest : public zv::testing::DatabaseTest {};

TEST_F(CatalogueTest, EveryClassNamesOnlyWhatTheCatalogueHas) {
  auto db = sqlserver::Connection::Open(
      {Dir().string(), this->db().catalog(), this->db().uid(), this->db().password()});
  ASSERT_FALSE(Classes().empty());
  for (const ClassEntry& entry : Classes()) {
    SCOPED_TRACE(entry.class_name);
    ASSERT_NE(entry.factory, nullptr);
    EXPECT_NE(entry.factory->CreateInstance(), nullptr);
    for (const ProcedureUse& use : entry.procedures()) {
      SCOPED_TRACE(use.procedure);
      const sqlserver::Procedure* proc = nullptr;
      try {
        proc = &db->FindProcedure(use.procedure);
      } catch (const automation::Error& e) {
        ADD_FAILURE() << "no procedure " << use.procedure << ": " << e.description();
        continue;
      }
      std::set<std::string> declared;
      for (const auto& p : proc->parameters) declared.insert(Lower(p.name));
      for (const Text& p : use.parameters)
        EXPECT_TRUE(declared.contains(Lower(p))) << "parameter " << p;
      std::set<std::string> columns = ResultColumns(db->handle(), *proc);
      for (const Text& c : use.result_columns)
        EXPECT_TRUE(columns.contains(Lower(c))) << "column " << c;
      if (use.key_result) {
        EXPECT_EQ(columns.size(), 1u) << "a save answers one value, the key";
      }
    }
  }
}

}  // namespace
}  // namespace zv::core
