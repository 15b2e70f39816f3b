// The FOR XML AUTO writer fed a row at a time, as the server feeds it from a
// statement: the same text as the whole-result writer, and nested elements
// shared while the outer values (nulls among them) stay equal.
#include <gtest/gtest.h>

#include "platform/automation/error.h"
#include "platform/sqlserver/tsql/tsql.h"

namespace zv::sqlserver::tsql {
namespace {

// Client (id, note) outside, Property (p) inside.
Statement Nested() {
  Statement st;
  st.result = {{"id", SqlType::Int}, {"note", SqlType::VarChar}, {"p", SqlType::VarChar}};
  XmlShape shape;
  shape.elements = {"Client", "Property"};
  shape.columns = {{0, "id"}, {0, "note"}, {1, "p"}};
  st.for_xml = shape;
  return st;
}

using Row = std::vector<Variant>;

// The rows through the row-at-a-time writer: text as Text, nulls as Null, the rest as values.
std::string RowByRow(const Statement& st, const std::vector<Row>& rows) {
  std::string out;
  XmlAutoWriter writer(st, &out);
  for (const Row& row : rows) {
    for (const Variant& v : row) {
      if (v.IsNull()) {
        writer.Null();
      } else if (v.holds<Text>()) {
        writer.Text(v.as<Text>());
      } else {
        writer.Value(v);
      }
    }
    writer.EndRow();
  }
  writer.Finish();
  return out;
}

TEST(XmlAutoWriter, NestsRowsAsTheWholeResultWriterDoes) {
  const Statement st = Nested();
  struct Case {
    const char* what;
    std::vector<Row> rows;
    const char* xml;
  } cases[] = {
      {"a null outer value shared by the rows after it",
       {{1, "x", "p1"}, {1, Variant::Null(), "p2"}, {1, Variant::Null(), "p3"}},
       R"(<Client id="1" note="x"><Property p="p1"/></Client>)"
       R"(<Client id="1"><Property p="p2"/><Property p="p3"/></Client>)"},
      {"an outer join that found nothing",
       {{2, "y", Variant::Null()}, {3, "y", "q"}},
       R"(<Client id="2" note="y"/><Client id="3" note="y"><Property p="q"/></Client>)"},
      {"no rows", {}, ""},
  };
  for (const Case& c : cases) {
    std::string whole;
    WriteXmlAuto(st, c.rows, &whole);
    EXPECT_EQ(RowByRow(st, c.rows), c.xml) << c.what;
    EXPECT_EQ(whole, c.xml) << c.what;
  }
}

TEST(XmlAutoWriter, RefusesARowOfAnotherWidth) {
  const Statement st = Nested();
  std::string out;
  XmlAutoWriter writer(st, &out);
  writer.Value(Variant(1));
  EXPECT_THROW(writer.EndRow(), automation::Error);
  XmlAutoWriter wide(st, &out);
  for (int i = 0; i < 3; ++i) wide.Text("v");
  EXPECT_THROW(wide.Text("one too many"), automation::Error);
}

TEST(XmlAutoWriter, WritesNothingForAStatementWithoutXml) {
  Statement st;
  st.result = {{"a", SqlType::Int}};
  std::string out = "kept";
  XmlAutoWriter writer(st, &out);
  writer.Value(Variant(1));
  writer.EndRow();
  writer.Finish();
  EXPECT_EQ(out, "kept");
}

}  // namespace
}  // namespace zv::sqlserver::tsql
