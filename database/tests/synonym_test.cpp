// Synonyms of stored procedures: how a procedure file declares one, how the
// catalogue resolves it to its target, what it refuses, and the synonyms of the
// database folder behaving exactly as the procedures they stand for.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/automation/error.h"
#include "platform/sqlserver/catalogue.h"
#include "platform/sqlserver/server.h"
#include "tests/fixture.h"

namespace zv {
namespace {

namespace fs = std::filesystem;
using automation::Variant;
using sqlserver::ProcedureSource;

// The description of the error that f throws, or "" when it throws none.
template <class F>
std::string Caught(F&& f) {
  // An automation::Error is turned into its text; an exception of another type passes through and
  // fails the test. An error with an empty description would look the same as no error, so a test
  // that expects success compares the result with "".
  try {
    f();
  } catch (const automation::Error& e) {
    return e.description();
  }
  return "";
}

// The procedures of one or more files, each given as its label and text, resolved.
std::vector<ProcedureSource> Resolved(
    const std::vector<std::pair<std::string, std::string>>& files) {
  std::vector<ProcedureSource> all;
  for (const auto& [label, text] : files)
    for (ProcedureSource& p : sqlserver::ParseProcedureFile(text, label)) all.push_back(p);
  // Resolution waits until the last file is parsed, because a synonym may name a target that a
  // later file declares. The order of the entries stays that of the files, and tests index into
  // it.
  sqlserver::ResolveAliases(all);
  return all;
}

constexpr const char* kTarget =
    "CREATE PROCEDURE Target\n  @Key INT = 7\nAS\nSELECT @Key AS Value;\nGO\n";

TEST(SynonymFileTest, ReadsEveryWayOfWritingASynonym) {
  struct Case {
    const char* text;
    const char* name;
    const char* target;
  };
  // The forms differ in the closing semicolon, the case of the keywords, a trailing comment with
  // GO, and tabs, repeated blanks and a carriage return. Each must give the same name and target,
  // with none of these characters left in them.
  const Case cases[] = {
      {"CREATE SYNONYM A FOR Target;\n", "A", "Target"},
      {"CREATE SYNONYM A FOR Target\n", "A", "Target"},
      {"create synonym A for Target ;\n", "A", "Target"},
      {"CREATE SYNONYM A FOR Target; -- the same rows\nGO\n", "A", "Target"},
      {"  CREATE  SYNONYM\tA  FOR  Target  \r\n", "A", "Target"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto procs = sqlserver::ParseProcedureFile(c.text, "f.sql");
    ASSERT_EQ(procs.size(), 1u);
    EXPECT_EQ(procs[0].name, c.name);
    EXPECT_EQ(procs[0].alias_of, c.target);
    EXPECT_EQ(procs[0].origin, "f.sql:1");
    // Parsing records just the target's name. The body stays empty until ResolveAliases copies it
    // from the target.
    EXPECT_TRUE(procs[0].body.empty());
  }
}

TEST(SynonymFileTest, SynonymsAndProceduresMixInOneFile) {
  auto procs = sqlserver::ParseProcedureFile(
      std::string("-- header\nCREATE SYNONYM Before FOR Target;\nGO\n") + kTarget +
          "CREATE SYNONYM After FOR Target;\nCREATE SYNONYM Last FOR After;\n",
      "f.sql");
  ASSERT_EQ(procs.size(), 4u);
  EXPECT_EQ(procs[0].origin, "f.sql:2");
  EXPECT_EQ(procs[1].name, "Target");
  EXPECT_TRUE(procs[1].alias_of.empty());
  EXPECT_EQ(procs[1].origin, "f.sql:4");
  EXPECT_EQ(procs[3].origin, "f.sql:10");
}

TEST(SynonymFileTest, RefusesAMalformedSynonymNamingItsLine) {
  for (const char* bad :
       {"CREATE SYNONYM A\n", "CREATE SYNONYM A FOR\n", "CREATE SYNONYM A Target\n",
        "CREATE SYNONYM A FOR Target Other\n", "CREATE SYNONYM A FOR Target; x\n",
        "CREATE SYNONYM\n", "CREATE SYNONYM A TO Target\n"}) {
    SCOPED_TRACE(bad);
    std::string text = std::string("-- one\n") + bad;
    EXPECT_NE(Caught([&] { sqlserver::ParseProcedureFile(text, "f.sql"); }).find("f.sql:2:"),
              std::string::npos);
  }
  // A GO closes a synonym or a procedure; on its own it is no declaration.
  EXPECT_NE(Caught([] { sqlserver::ParseProcedureFile("GO\n", "f.sql"); }), "");
  // The first GO closes the synonym; the second has nothing left to close and is refused.
  EXPECT_NE(
      Caught([] { sqlserver::ParseProcedureFile("CREATE SYNONYM A FOR B;\nGO\nGO\n", "f.sql"); }),
      "");
}

TEST(SynonymResolveTest, ASynonymTakesItsTargetsDeclarationAndBodyAcrossFiles) {
  // Second leads to First and First to Target, so the chain has two steps, crosses both files and
  // points forward. Each reference is written in another case than its declaration, so names must
  // match regardless of case. The result holds Second, Target and First in that order, which is
  // why the target is procs[1].
  auto procs = Resolved({{"a.sql", "CREATE SYNONYM Second FOR first;\n"},
                         {"b.sql", std::string(kTarget) + "CREATE SYNONYM First FOR TARGET;\n"}});
  ASSERT_EQ(procs.size(), 3u);
  const ProcedureSource& target = procs[1];
  for (const ProcedureSource* p : {&procs[0], &procs[2]}) {
    SCOPED_TRACE(p->name);
    EXPECT_EQ(p->parameters, target.parameters);
    EXPECT_EQ(p->body, target.body);
  }
  EXPECT_EQ(procs[0].alias_of, "first");  // the name as written stays
}

TEST(SynonymResolveTest, RefusesWhatCannotBeResolved) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    std::string message;  // a part of the error's description
  };
  const std::string target = kTarget;
  // The expected texts fix which entry is blamed. A broken chain is reported at its first synonym
  // with the name that is missing at its end: A is said to be a synonym of Gone, although it is
  // written FOR B. A chain that runs into a circle is reported from where it starts, so A is
  // listed though it lies outside the circle of B and C. A name declared twice is reported as such
  // even when the synonym's target, here Other, is missing too.
  const Case cases[] = {
      {"a missing target",
       {{"a.sql", target + "CREATE SYNONYM A FOR Nothing;\n"}},
       "a.sql:6: A is a synonym of Nothing, which is no procedure of the catalogue."},
      {"a missing target at the end of a chain",
       {{"a.sql", "CREATE SYNONYM A FOR B;\nCREATE SYNONYM B FOR Gone;\n"}},
       "a.sql:1: A is a synonym of Gone, which is no procedure"},
      {"a synonym of itself",
       {{"a.sql", "CREATE SYNONYM A FOR a;\n"}},
       "a.sql:1: the synonyms A -> A go round in a circle."},
      {"two synonyms of each other, in two files",
       {{"a.sql", "CREATE SYNONYM A FOR B;\n"}, {"b.sql", "CREATE SYNONYM B FOR A;\n"}},
       "a.sql:1: the synonyms A -> B -> A go round in a circle."},
      {"a chain that runs into a circle",
       {{"a.sql", "CREATE SYNONYM A FOR B;\nCREATE SYNONYM B FOR C;\nCREATE SYNONYM C FOR B;\n"}},
       "a.sql:1: the synonyms A -> B -> C -> B go round in a circle."},
      {"a synonym named as a procedure",
       {{"a.sql", target}, {"b.sql", "CREATE SYNONYM target FOR Other;\n"}},
       "b.sql:1: target is declared twice (first at a.sql:1)."},
      {"a procedure declared twice",
       {{"a.sql", target + target}},
       "a.sql:6: Target is declared twice (first at a.sql:1)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error = Caught([&] { Resolved(c.files); });
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

// A directory of its own with the files of one catalogue; removed at the end.
class SynonymCatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so the pattern must be a modifiable string
    // and becomes the directory's path afterwards.
    std::string pattern = (fs::temp_directory_path() / "zv-synonym-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // With an error code, a failed removal does not throw out of TearDown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path Write(const std::string& name, const std::string& text) {
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the path is returned. Writing to the same name again replaces the old text.
    std::ofstream(dir_ / name) << text;
    return dir_ / name;
  }
  fs::path dir_;
};

TEST_F(SynonymCatalogueTest, ARefusedSynonymLeavesNoCatalogue) {
  sqlserver::CatalogueSources sources;
  sources.tables = {Write("t.sql", "CREATE TABLE T(x INT);")};
  // The circle spans both files, so neither is wrong on its own and it shows up only once they are
  // resolved together.
  sources.procedures = {Write("p.sql", std::string(kTarget) + "CREATE SYNONYM A FOR B;\n"),
                        Write("q.sql", "CREATE SYNONYM B FOR A;\n")};
  std::string error = Caught([&] { sqlserver::CreateCatalogue(dir_.string(), "cat", sources); });
  EXPECT_NE(error.find((dir_ / "p.sql").string() + ":6: the synonyms A -> B -> A"),
            std::string::npos)
      << error;
  std::vector<fs::path> left;
  for (const auto& entry : fs::directory_iterator(dir_))
    if (entry.path().extension() != ".sql") left.push_back(entry.path());
  EXPECT_TRUE(left.empty()) << left.front();

  // Mended, the same files build, and the synonym answers as its target.
  sources.procedures.pop_back();
  // The list of sources keeps the path of p.sql, so rewriting the file is enough; q.sql was
  // dropped from the list, so A must now name Target directly.
  Write("p.sql", std::string(kTarget) + "CREATE SYNONYM A FOR Target;\n");
  ASSERT_EQ(Caught([&] { sqlserver::CreateCatalogue(dir_.string(), "cat", sources); }), "");
  const std::string password = sqlserver::GeneratePassword();
  sqlserver::SetLogin(dir_.string(), "cat", "u", password);
  auto c = sqlserver::Connection::Open({dir_.string(), "cat", "u", password});
  sqlserver::Argument five[] = {{"@Key", 5}};
  // The lower-case name finds the synonym declared as A, and the argument 5 replaces the default.
  EXPECT_EQ(c->ExecuteProcedure("a", five).values, std::vector<Variant>{Variant(5)});
  EXPECT_EQ(c->ExecuteProcedure("A", {}).values, std::vector<Variant>{Variant(7)});  // the default
}

// The synonyms of the database folder.
class DatabaseSynonymTest : public testing::DatabaseTest {
 protected:
  std::unique_ptr<sqlserver::Connection> Open() {
    return sqlserver::Connection::Open(
        {Dir().string(), db().catalog(), db().uid(), db().password()});
  }
  // Every synonym the folder declares, with its target.
  static std::vector<ProcedureSource> Synonyms() {
    std::vector<ProcedureSource> out;
    for (const auto& file : sqlserver::SchemaFolder(testing::SchemaDir()).procedures) {
      std::ifstream in(file);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // These entries are parsed but not resolved, so alias_of and name are filled in while
      // parameters and body are not. The tests take those from the open catalogue instead.
      for (ProcedureSource& p : sqlserver::ParseProcedureFile(text, file.string()))
        if (!p.alias_of.empty()) out.push_back(p);
    }
    return out;
  }
};

TEST_F(DatabaseSynonymTest, EverySynonymIsFoundWithItsTargetsParametersAndStatements) {
  // The fixed count keeps the loop below from passing on an empty list, and has to change with the
  // synonyms the folder declares.
  const auto synonyms = Synonyms();
  // The log links' and log pages' procedures are the items' and site items'.
  EXPECT_EQ(synonyms.size(), 13u);
  auto c = Open();
  for (const ProcedureSource& s : synonyms) {
    SCOPED_TRACE(s.name + " for " + s.alias_of);
    // The alias is held as a copy of its own, so the lookup of the target on the next line cannot
    // change what is compared.
    const sqlserver::Procedure alias = c->FindProcedure(s.name);
    const sqlserver::Procedure& target = c->FindProcedure(s.alias_of);
    EXPECT_EQ(alias.name, s.name);
    // The loop indexes both lists with one counter, so a difference in length must end the test
    // here.
    ASSERT_EQ(alias.parameters.size(), target.parameters.size());
    for (std::size_t i = 0; i < alias.parameters.size(); ++i) {
      const auto &a = alias.parameters[i], &t = target.parameters[i];
      EXPECT_EQ(a.name, t.name);
      EXPECT_EQ(a.type, t.type);
      EXPECT_EQ(a.size, t.size);
      EXPECT_EQ(a.has_default, t.has_default);
      EXPECT_EQ(a.default_value, t.default_value);
    }
    EXPECT_EQ(alias.statements, target.statements);
    EXPECT_EQ(alias.for_xml, target.for_xml);
  }
}

TEST_F(DatabaseSynonymTest, ASynonymWritesAndReadsTheRowsOfItsTarget) {
  auto c = Open();
  sqlserver::Argument item[] = {{"@pkItemID", 0},
                                {"@Item", "Lamp post"},
                                {"@LinkWidth", 3},
                                {"@LinkHeight", 4},
                                {"@IsActive", true}};
  // The item is saved through the synonym with key 0, and the key that the call answers is used
  // for every load and the delete below.
  const Variant key = c->ExecuteProcedure("Zv_ItemSave", item).values.at(0);
  sqlserver::Argument by_key[] = {{"@Key", key}};
  const sqlserver::Result through_alias = c->ExecuteProcedure("Zv_ItemLoad", by_key);
  const sqlserver::Result through_target = c->ExecuteProcedure("Q5_ItemLoad", by_key);
  // Without this check two empty results would compare as equal, and values[1] below would not
  // exist.
  ASSERT_EQ(through_target.RowCount(), 1u);
  ASSERT_EQ(through_alias.columns.size(), through_target.columns.size());
  for (std::size_t i = 0; i < through_alias.columns.size(); ++i) {
    EXPECT_EQ(through_alias.columns[i].name, through_target.columns[i].name);
    EXPECT_EQ(through_alias.columns[i].type, through_target.columns[i].type);
  }
  EXPECT_EQ(through_alias.values, through_target.values);
  // The second value of the single row is the item's name, which ties the row to the one saved
  // above.
  EXPECT_EQ(through_target.values[1], Variant("Lamp post"));

  // The delete goes through another procedure under its own name, and the synonym must then find
  // no row: it reads the same table as its target, not rows of its own.
  c->ExecuteProcedure("Q5_ItemDelete", by_key);
  EXPECT_EQ(c->ExecuteProcedure("Zv_ItemLoad", by_key).RowCount(), 0u);
}

}  // namespace
}  // namespace zv
