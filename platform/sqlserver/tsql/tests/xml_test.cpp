// FOR XML AUTO as the server writes it: values, escaping, nulls and nesting.
#include <gtest/gtest.h>

#include "platform/automation/conversions.h"
#include "platform/automation/error.h"
#include "platform/sqlserver/tsql/tsql.h"

namespace zv::sqlserver::tsql {
namespace {

using automation::Currency;

// Compares the complete text WriteXmlAuto produces, so attribute order, spacing and self-closing
// tags all count. OneTable builds a Statement by hand, without the parser or a database, and Xml
// runs the writer over literal rows. The tests vary types, nulls, characters, names and row
// widths; the nesting test builds its own shape, because OneTable puts every column on element 0.
Statement OneTable(std::vector<ColumnInfo> columns, const char* element = "T") {
  Statement st;
  st.result = std::move(columns);
  XmlShape shape;
  shape.elements = {element};
  for (const auto& c : st.result) shape.columns.push_back({0, c.name});
  st.for_xml = shape;
  return st;
}

std::string Xml(const Statement& st, const std::vector<std::vector<Variant>>& rows) {
  std::string out;
  WriteXmlAuto(st, rows, &out);
  return out;
}

TEST(XmlAuto, ValuesByType) {
  const Statement st = OneTable({{"i", SqlType::Int},
                                 {"b", SqlType::Bit},
                                 {"m", SqlType::Money},
                                 {"d", SqlType::DateTime},
                                 {"t", SqlType::VarChar},
                                 {"f", SqlType::Float}});
  // Currency counts ten-thousandths, so 125000 is written as 12.5000 with its four decimals kept.
  EXPECT_EQ(Xml(st, {{Variant(std::int32_t{-7}), Variant(true), Variant(Currency{125000}),
                      Variant(automation::MakeDate(2003, 1, 15, 16, 45, 0)), Variant("x"),
                      Variant(1.5)}}),
            R"(<T i="-7" b="1" m="12.5000" d="2003-01-15T16:45:00" t="x" f="1.5"/>)");
  // The value decides the form here: a date held as text keeps its space instead of gaining a T,
  // and an empty string still gives an attribute, unlike a null.
  EXPECT_EQ(Xml(st, {{Variant(std::int16_t{3}), Variant(false), Variant(Currency{-5}),
                      Variant("2003-01-15 00:00:00"), Variant(""), Variant(0.1)}}),
            R"(<T i="3" b="0" m="-0.0005" d="2003-01-15 00:00:00" t="" f="0.1"/>)");
}

TEST(XmlAuto, NullGivesNoAttribute) {
  const Statement st = OneTable({{"a", SqlType::Int}, {"b", SqlType::VarChar}});
  EXPECT_EQ(Xml(st, {{Variant::Null(), Variant("y")}, {Variant(std::int32_t{1}), Variant::Null()}}),
            R"(<T b="y"/><T a="1"/>)");
}

TEST(XmlAuto, Escaping) {
  const Statement st = OneTable({{"t", SqlType::VarChar}});
  EXPECT_EQ(Xml(st, {{Variant("a&b<c>d\"e'f")}}), R"(<T t="a&amp;b&lt;c&gt;d&quot;e'f"/>)");
  EXPECT_EQ(Xml(st, {{Variant("l1\r\nl2\tx\x01")}}), R"(<T t="l1&#xD;&#xA;l2&#x09;x&#x01;"/>)");
  // CR and LF are encoded one by one; pairs are not folded together.
  EXPECT_EQ(Xml(st, {{Variant("\n\r\r\n\t")}}), R"(<T t="&#xA;&#xD;&#xD;&#xA;&#x09;"/>)");
  EXPECT_EQ(Xml(st, {{Variant("café")}}), R"(<T t="café"/>)");
}

TEST(XmlAuto, NamesThatNoXmlNameMayHoldAreEncoded) {
  // Just the offending character is replaced: # gives _x0023_, and a leading 1 gives _x0031_ while
  // "st" stays.
  const Statement st = OneTable({{"Client Name", SqlType::VarChar}, {"1st", SqlType::Int}}, "#T");
  EXPECT_EQ(Xml(st, {{Variant("x"), Variant(std::int32_t{1})}}),
            R"(<_x0023_T Client_x0020_Name="x" _x0031_st="1"/>)");
}

TEST(XmlAuto, NoRowsGiveNothing) {
  EXPECT_EQ(Xml(OneTable({{"a", SqlType::Int}}), {}), "");
  Statement plain;
  std::string out = "kept";
  // Without for_xml the output must be left alone, neither cleared nor extended.
  WriteXmlAuto(plain, {{Variant("x")}}, &out);
  EXPECT_EQ(out, "kept");
}

TEST(XmlAuto, RowOfTheWrongWidthFails) {
  EXPECT_THROW(Xml(OneTable({{"a", SqlType::Int}}), {{Variant("x"), Variant("y")}}),
               automation::Error);
}

TEST(XmlAuto, NestingSharesTheOuterElement) {
  Statement st;
  st.result = {
      {"Name", SqlType::VarChar}, {"Property", SqlType::VarChar}, {"City", SqlType::VarChar}};
  XmlShape shape;
  shape.elements = {"c", "p"};
  shape.columns = {{0, "Name"}, {1, "Property"}, {0, "City"}};
  st.for_xml = shape;
  // City belongs to the outer element although it is selected after Property. A null Property
  // gives no inner element, so Gamma closes itself.
  EXPECT_EQ(Xml(st, {{Variant("Acme"), Variant("Mall"), Variant("S")},
                     {Variant("Acme"), Variant("Plaza"), Variant("S")},
                     {Variant("Beta"), Variant("Dock"), Variant::Null()},
                     {Variant("Gamma"), Variant::Null(), Variant("G")}}),
            R"(<c Name="Acme" City="S"><p Property="Mall"/><p Property="Plaza"/></c>)"
            R"(<c Name="Beta"><p Property="Dock"/></c><c Name="Gamma" City="G"/>)");
}

}  // namespace
}  // namespace zv::sqlserver::tsql
