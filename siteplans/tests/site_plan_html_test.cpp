// The HTML fragments of a site plan as a browser reads them: the image maps and
// the highlight markers built from hostile stored text, parsed by libxml2's
// HTML parser. Whatever the stored text holds, the parse has only the elements
// and attributes that the plan writes, and the stored text comes back whole as
// attribute values and text.
#include <gtest/gtest.h>
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <string>
#include <utility>
#include <vector>

#include "core/modtavrin.h"
#include "siteplans/site_plan.h"
#include "siteplans/tests/siteplans_testing.h"

namespace zv::siteplans {
namespace {

using testing::SitePlanTest;

struct Element {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;  // in order, values decoded
};

// What the parser made of a fragment: its elements in document order, and its
// text with each element's place marked by '\x01'.
struct Parsed {
  std::vector<Element> elements;
  std::string stream;
};

std::string Content(const xmlNode* node) {
  xmlChar* text = xmlNodeGetContent(node);
  std::string out = text ? reinterpret_cast<const char*>(text) : "";
  xmlFree(text);
  return out;
}

void Walk(const xmlNode* node, Parsed* out) {
  for (; node != nullptr; node = node->next) {
    if (node->type == XML_TEXT_NODE) {
      out->stream += Content(node);
    } else if (node->type == XML_ELEMENT_NODE) {
      const std::string name = reinterpret_cast<const char*>(node->name);
      // The parser's own html and body, and the paragraph it opens for text
      // that stands directly in the body.
      const bool implied =
          name == "html" || name == "body" || (name == "p" && node->properties == nullptr);
      if (!implied) {
        Element e{name, {}};
        for (const xmlAttr* a = node->properties; a != nullptr; a = a->next)
          e.attributes.emplace_back(reinterpret_cast<const char*>(a->name),
                                    Content(reinterpret_cast<const xmlNode*>(a)));
        out->elements.push_back(std::move(e));
        out->stream += '\x01';
      }
      Walk(node->children, out);
    }
  }
}

Parsed Parse(const std::string& fragment) {
  const std::string page = "<html><body>" + fragment + "</body></html>";
  htmlDocPtr doc = htmlReadMemory(page.data(), static_cast<int>(page.size()), "plan.html", "UTF-8",
                                  HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
  Parsed out;
  if (doc == nullptr) {
    ADD_FAILURE() << "no parse of " << fragment;
    return out;
  }
  Walk(xmlDocGetRootElement(doc), &out);
  xmlFreeDoc(doc);
  return out;
}

std::string Replace(std::string s, const std::string& from, const std::string& to) {
  for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

// Coordinates as a hostile page or import could have stored them, and the
// value the parser reads back: the text itself, but for the characters that no
// XML document may hold (form feed, vertical tab), where libxml2 ends the value.
struct Hostile {
  const char* stored;
  const char* read_back = nullptr;  // null: the stored text
  std::string Expected() const { return read_back ? read_back : stored; }
};
const Hostile kHostileCoords[] = {
    {"1,2,3,4 onmouseover=x"},
    {"1,2,3,4\"><script>alert(1)</script>"},
    {"1,2 ID=5 coords=9"},
    {"'x' onclick='y'"},
    {"`x` onfocus=`y`"},
    {"1,2\tonfocus=x\n onload=y\rz"},
    {"1,2\fonfocus=x", "1,2"},
    {"1,2\vonfocus=x", "1,2"},
    {"1,2&#32;onmouseover=x &amp; &lt;b&gt;"},
    {"=x"},
    {">"},
    {""},
    {"/><img src=x onerror=y>"},
    {"LogMaint.asp?ClientID=7&SiteItemID=0"},
    {"é,ü ß"},
};

class ImageMapHtmlTest : public SitePlanTest {
 protected:
  void SetUp() override {
    SitePlanTest::SetUp();
    InsertPlan("pkSitePlanID, fkClientID, ImageName", "12, 7, 'plan.png'");
    InsertPlan("pkSitePlanID, fkParentID, fkClientID", "30, 12, 7");
    plan_.Load(12);
  }

  // The map holds exactly one area per link, in order, then the history area,
  // each with the attributes the plan writes and nothing else.
  static void ExpectMap(const std::string& html, const char* name,
                        const std::vector<std::pair<std::string, std::string>>& links) {
    SCOPED_TRACE(html);
    const Parsed p = Parse(html);
    ASSERT_EQ(p.elements.size(), links.size() + 2);
    EXPECT_EQ(p.elements[0].name, "map");
    EXPECT_EQ(p.elements[0].attributes,
              (std::vector<std::pair<std::string, std::string>>{{"name", name}}));
    for (std::size_t i = 0; i <= links.size(); ++i) {
      const auto& [coords, href] =
          i < links.size()
              ? links[i]
              : std::pair<std::string, std::string>("728,30,758,50", "../Log/LogMaintHistory.asp");
      const Element& area = p.elements[i + 1];
      EXPECT_EQ(area.name, "area");
      EXPECT_EQ(area.attributes,
                (std::vector<std::pair<std::string, std::string>>{
                    {"shape", "RECT"}, {"target", "_blank"}, {"coords", coords}, {"href", href}}))
          << "area " << i + 1;
    }
  }

  cSitePlan plan_;
};

TEST_F(ImageMapHtmlTest, HostileCoordinatesStayOneAttributeValue) {
  for (const Hostile& coords : kHostileCoords) {
    SCOPED_TRACE(coords.stored);
    db().Exec("DELETE FROM SitePlanLink");
    SaveLink(12, 42, coords.stored);
    SaveLink(12, 0, "10,20,110,60");
    SaveLink(12, 5, coords.stored);
    ExpectMap(plan_.ImageMapString(), "ItemMap",
              {{coords.Expected(), "../Log/LogMaint.asp?ClientID=7&SiteItemID=42"},
               {"10,20,110,60", "../Log/LogMaintHistory.asp?SitePlanID=12"},
               {coords.Expected(), "../Log/LogMaint.asp?ClientID=7&SiteItemID=5"}});
  }
}

TEST_F(ImageMapHtmlTest, TheBigMapIsBuiltAlike) {
  SaveLink(30, 0, kHostileCoords[1].stored);
  ExpectMap(plan_.ImageMapBigString(), "ItemMapBig",
            {{kHostileCoords[1].stored, "../Log/LogMaintHistory.asp?SitePlanID=12"}});
}

TEST_F(ImageMapHtmlTest, OrdinaryMapsParseAsTheyAreMeant) {
  SaveLink(12, 42, "10,20,110,60");
  SaveLink(12, 0, "200,40,260,90");
  ExpectMap(plan_.ImageMapString(), "ItemMap",
            {{"10,20,110,60", "../Log/LogMaint.asp?ClientID=7&SiteItemID=42"},
             {"200,40,260,90", "../Log/LogMaintHistory.asp?SitePlanID=12"}});
}

// The escaping of an unquoted value, read back by the parser.
TEST(UnquotedAttribute, EveryValueReadsBackAsTheText) {
  for (const Hostile& text : kHostileCoords) {
    SCOPED_TRACE(text.stored);
    const std::string escaped = core::HtmlUnquotedAttributeEscape(text.stored);
    if (*text.stored != '\0') {
      EXPECT_EQ(escaped.find_first_of(" \t\n\r\f\v\"'=<>`"), std::string::npos) << escaped;
    }
    const Parsed p = Parse("<a title=" + escaped + " href=x>y</a>");
    ASSERT_EQ(p.elements.size(), 1u);
    EXPECT_EQ(p.elements[0].attributes, (std::vector<std::pair<std::string, std::string>>{
                                            {"title", text.Expected()}, {"href", "x"}}));
  }
  EXPECT_EQ(core::HtmlUnquotedAttributeEscape("10,20,110,60"), "10,20,110,60");
  EXPECT_EQ(core::HtmlUnquotedAttributeEscape("a b=c"), "a&#32;b&#61;c");
  EXPECT_EQ(core::HtmlUnquotedAttributeEscape(""), "\"\"");
}

// Highlights as a hostile page could have saved them. None holds the marker's
// closing text itself, which the read-back below could not tell from the
// plan's own.
const char* const kHostileHighlights[] = {
    "LEFT: 120px; TOP: 45px",
    "LEFT: 120px; TOP: 45px LEFT: 10px; TOP: 5px",
    "LEFT: 1px; TOP: 2px\"><script>alert(1)</script>",
    "LEFT: 1pxLEFT: 2px onmouseover=x",
    "LEFTLEFT",
    "x\" onload=\"y",
    "LEFT: 1px' onclick='x",
    "<img src=x onerror=y>",
    "LEFT: 1px; TOP: 2px LEFT: 3px\" onclick=\"z",
    "px px LEFT px",
    "&quot;LEFT&amp;",
    "LEFT: 1px ",
    "abc",
    "LEFT: é px; ü",
    "LEFT: 1px\tTOP: 2px",
};

class HighlightHtmlTest : public SitePlanTest {
 protected:
  void SetUp() override {
    SitePlanTest::SetUp();
    InsertPlan("pkSitePlanID, fkClientID, ImageName", "12, 7, 'plan.png'");
  }
  cSitePlan plan_;
};

TEST_F(HighlightHtmlTest, HostileHighlightsGiveOnlyMarkerImages) {
  const std::string marker = "\" src=\"../images/circ2ptSm.gif\">";
  for (const char* stored : kHostileHighlights) {
    SCOPED_TRACE(stored);
    plan_.SaveHighlight("12", stored, "", "");
    plan_.LoadHighlight(12);
    const std::string html = plan_.HighlightString();
    SCOPED_TRACE(html);
    const Parsed p = Parse(html);
    // Only marker images, each with its style and the marker file.
    std::string stream = p.stream;
    std::size_t element = 0;
    for (std::size_t at = 0; (at = stream.find('\x01', at)) != std::string::npos; ++element) {
      ASSERT_LT(element, p.elements.size());
      const Element& e = p.elements[element];
      EXPECT_EQ(e.name, "img");
      ASSERT_EQ(e.attributes.size(), 2u);
      EXPECT_EQ(e.attributes[0].first, "style");
      EXPECT_EQ(e.attributes[1],
                std::make_pair(std::string("src"), std::string("../images/circ2ptSm.gif")));
      // The style as written: the layer, then the stored entry.
      const std::string& style = e.attributes[0].second;
      ASSERT_EQ(style.rfind("Z-INDEX: 101; LEFT", 0), 0u) << style;
      // Where the marker stands in the text: its entry, then the blank that
      // closed it (none when the end of the text did).
      std::string entry = style.substr(14);
      stream.replace(at, 1, entry + '\x02');
      at += entry.size() + 1;
    }
    EXPECT_EQ(element, p.elements.size());
    // Undo what the plan adds; what is left is the stored text.
    stream = Replace(stream, "px; POSITION: absolute;", "px;");
    stream = Replace(stream, "px" + marker, "px ");  // a "px " outside any marker
    if (stream.ends_with('\x02')) {
      stream.pop_back();  // the last marker, closed by the end of the text
    } else if (stream.ends_with(marker)) {
      stream.resize(stream.size() - marker.size());  // the end, outside any marker
    }
    stream = Replace(stream, "\x02", " ");
    EXPECT_EQ(stream, stored);
  }
}

}  // namespace
}  // namespace zv::siteplans
