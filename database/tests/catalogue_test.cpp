// Every file of the database folder loads, and every stored procedure's body
// prepares against the schema that the table files make.
#include "platform/sqlserver/catalogue.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/sqlserver/server.h"
#include "tests/fixture.h"

namespace zv {
namespace {

class DatabaseFolderTest : public testing::DatabaseTest {};

TEST_F(DatabaseFolderTest, EveryProcedurePreparesAgainstTheSchema) {
  auto connection =
      sqlserver::Connection::Open({Dir().string(), db().catalog(), db().uid(), db().password()});
  std::vector<std::string> problems = connection->CheckProcedures();
  std::string all;
  for (const auto& p : problems) all += p + "\n";
  EXPECT_TRUE(problems.empty()) << all;
}

TEST_F(DatabaseFolderTest, EveryProcedureFileDeclaresItsProcedures) {
  auto sources = sqlserver::SchemaFolder(testing::SchemaDir());
  std::size_t declared = 0;
  for (const auto& file : sources.procedures) {
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    declared += sqlserver::ParseProcedureFile(text, file.string()).size();
  }
  EXPECT_EQ(std::to_string(declared), db().QueryValue("SELECT count(*) FROM sys_procedures"));
}

}  // namespace
}  // namespace zv
