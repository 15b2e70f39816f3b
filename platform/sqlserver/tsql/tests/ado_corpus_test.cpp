// The search corpus end to end through the data layer, as the business
// objects' XmlSearch runs it: a text command whose "Output Stream" is an open
// Stream, Execute with adExecuteStream, then ReadText(131072) until EOS. Each
// answer must be the text that the translator gives run directly.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/ado/ado.h"
#include "platform/sqlserver/tsql/tests/corpus_seed.h"
#include "platform/sqlserver/tsql/tests/schema_db.h"
#include "platform/sqlserver/tsql/tests/search_texts.h"
#include "tests/fixture.h"

namespace zv::sqlserver::tsql::testing {
namespace {

using namespace zv::ado;

// Runs the same search text by two routes and requires identical XML: one through an ADO command
// that streams its answer from the fixture's database, the other straight through the translator
// on a separate in-process database. SetUp seeds both databases alike, and a test that adds rows
// must add them to both before it compares. Agreement alone would miss a mistake common to both
// routes, so some tests also pin literal answers. The error tests use the ADO route only and check
// what reaches the caller as an Error.
class AdoCorpus : public zv::testing::DatabaseTest {
 protected:
  // The real tables alone: the procedures are not what these texts read.
  zv::testing::DatabaseOptions Options() override {
    zv::testing::DatabaseOptions options;
    options.with_schema = false;
    for (const auto& e : std::filesystem::directory_iterator(zv::testing::SchemaDir() / "tables"))
      if (e.path().extension() == ".sql") options.tables.push_back(e.path());
    // Directory iteration has no specified order; sorting makes the table scripts load in the same
    // order on every machine.
    std::sort(options.tables.begin(), options.tables.end());
    return options;
  }
  void SetUp() override {
    DatabaseTest::SetUp();
    db().Exec(kCorpusSeed);
    direct_.Exec(kCorpusSeed);
  }

  // Values are bound by position, so markers must follow the order of the ? marks in the text; the
  // names @p0, @p1 only label them.
  std::string XmlSearch(const std::string& text, const std::vector<std::string>& markers) {
    auto cmd = std::make_shared<Command>();
    cmd->ActiveConnection(ConnectionString());
    cmd->CommandType(adCmdText);
    cmd->CommandText(text);
    for (std::size_t i = 0; i < markers.size(); ++i)
      cmd->Parameters().Append(
          cmd->CreateParameter("@p" + std::to_string(i), adVarChar, adParamInput, 50, markers[i]));
    auto stream = std::make_shared<Stream>();
    // The property holds a shared pointer, so the stream opened on the next line is the one
    // Execute writes to. Both steps must come before Execute.
    cmd->Properties()["Output Stream"].Value(stream);
    stream->Open(Variant::Missing(), adModeUnknown, adOpenStreamUnspecified, "", "");
    cmd->Execute(adExecuteStream);
    std::string xml;
    while (!stream->EOS()) xml += stream->ReadText(131072);
    stream->Close();
    // The answer is a run of elements without a root. Direct adds the same wrapper, and an empty
    // answer becomes "<xml></xml>".
    return "<xml>" + xml + "</xml>";
  }

  std::string Direct(const std::string& text, const std::vector<std::string>& markers) {
    std::vector<Variant> values(markers.begin(), markers.end());
    return "<xml>" + direct_.Run(text, values).xml + "</xml>";
  }

  // GoogleTest builds a new fixture for each test, so rows added here by one test are not seen by
  // the next.
  SchemaDb direct_;
};

TEST_F(AdoCorpus, EverySearchAnswersAsRunDirectly) {
  struct Case {
    std::string text;
    std::vector<std::string> markers = {};
  };
  const std::vector<Case> cases = {
      {ClientSearch("", "")},
      {ClientSearch("o'brien", "1")},
      {SubGroupDropDown(1, 10)},
      {PersonSearch({})},
      {PersonSearch({.first = "m", .last = "o'h", .include_inactive = "1"}), {"m", "o'h"}},
      {SiteUserSearch({.user = "MARY", .client = "acme"}), {"MARY", "acme"}},
      {LogMaintSearch(LogMaintSearchKind::General, {})},
      {LogMaintSearch(LogMaintSearchKind::General, {"71", "Created", "20030101", "20031231", "1",
                                                    "acme", "mall", "S-100", "sparks", "inv"})},
      {LogMaintSearch(LogMaintSearchKind::Invoice, {})},
      {LogMaintSearch(LogMaintSearchKind::InvoiceSend, {})},
      {VendorSearch("", "1", 1)},
      {LightingSearch({.client_id = 1})},
      {SitePlanSearch({.include_inactive = "1"})},
      {ItemSearch("", "")},
      {ItemSearch("nothing matches", "")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string expected = Direct(c.text, c.markers);
    EXPECT_EQ(XmlSearch(c.text, c.markers), expected);
  }
  // Pins the empty answer itself, which the comparison in the loop cannot do.
  EXPECT_EQ(XmlSearch(ItemSearch("nothing matches", ""), {}), "<xml></xml>");
}

TEST_F(AdoCorpus, ALongAnswerIsReadInPieces) {
  std::string values;
  // Each name has 205 characters, so 3000 rows carry 615,000 in names alone, well past one read of
  // 131072.
  for (int i = 0; i < 3000; ++i)
    values += (i ? "," : "") + std::string("(") + std::to_string(1000 + i) + ", 'Bulk " +
              std::string(200, 'x') + "', 1)";
  db().Exec("INSERT INTO Client (pkClientID, Name, IsActive) VALUES " + values);
  direct_.Exec("INSERT INTO Client (pkClientID, Name, IsActive) VALUES " + values);
  const std::string xml = XmlSearch(ClientSearch("bulk", ""), {});
  EXPECT_GT(xml.size(), 131072u);  // more than one piece
  EXPECT_EQ(xml, Direct(ClientSearch("bulk", ""), {}));
}

TEST_F(AdoCorpus, UnsupportedTextIsTheProvidersError) {
  try {
    XmlSearch("SET NOCOUNT ON; EXEC Q5_ClientsLoad; SET NOCOUNT OFF", {});
    FAIL();
  } catch (const automation::Error& e) {
    EXPECT_NE(e.description().find("EXEC inside a batch"), std::string::npos) << e.description();
  }
}

// The server's text rules on a catalogue file, as the client search meets them.
TEST_F(AdoCorpus, TextComparesAsTheServerThroughTheDataLayer) {
  const char* rows =
      "INSERT INTO Client (pkClientID, Name, IsActive) VALUES (20, 'CAFÉ SOCIÉTÉ', 1), "
      "(21, 'Cafe Noir', 1), (22, 'École', 1)";
  db().Exec(rows);
  direct_.Exec(rows);
  for (const char* criterion : {"café", "CAFE", "", "é"}) {
    SCOPED_TRACE(criterion);
    EXPECT_EQ(XmlSearch(ClientSearch(criterion, ""), {}), Direct(ClientSearch(criterion, ""), {}));
  }
  // Case is ignored but accents count: "café" finds "CAFÉ SOCIÉTÉ" and leaves out "Cafe Noir".
  EXPECT_EQ(XmlSearch(ClientSearch("café", ""), {}),
            R"(<xml><Client pkClientID="20" Client="CAFÉ SOCIÉTÉ" Status="active"/></xml>)");
}

TEST_F(AdoCorpus, RefusalsAndArithmeticErrorsAreTheProvidersErrors) {
  // The arithmetic cases fail only while rows are read, so they depend on the seed. A pkClientID
  // of 1 times 2147483647 still fits an int; 2 overflows.
  const struct {
    const char* text;
    const char* description;
  } cases[] = {
      {"SELECT 0x1F AS b FOR XML AUTO", "Unsupported T-SQL: the binary constant 0x1F"},
      {"SELECT pkClientID, pkClientID / 0 AS q FROM Client FOR XML AUTO",
       "Divide by zero error encountered."},
      {"SELECT pkClientID, pkClientID * 2147483647 AS q FROM Client FOR XML AUTO",
       "Arithmetic overflow error converting expression to data type int."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      XmlSearch(c.text, {});
      // Unlike FAIL, this does not leave the test, so the remaining cases still run.
      ADD_FAILURE() << "no error";
    } catch (const automation::Error& e) {
      // The constant exceeds the signed 32-bit range, hence the cast. Refused text and run-time
      // failures must carry the same number.
      EXPECT_EQ(e.number(), static_cast<std::int32_t>(0x80040E14u));
      EXPECT_NE(e.description().find(c.description), std::string::npos) << e.description();
    }
  }
}

}  // namespace
}  // namespace zv::sqlserver::tsql::testing
