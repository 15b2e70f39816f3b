/*
 * Renders small surfaces and looks for exact pieces of markup in the result, after checking the
 * whole for well-formed XML. That checker is itself tested first, because the drawing test relies
 * on it. The last test compares a written file with the rendered string and, where xmllint is
 * installed, has it parse the file as well.
 */
#include "platform/forms/svg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/forms/control.h"
#include "platform/forms/surface.h"
#include "platform/forms/tests/temp_dir.h"
#include "platform/forms/tests/xml_check.h"

namespace zv::forms {
namespace {

bool Contains(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

TEST(XmlCheck, TellsWellFormedFromBroken) {
  EXPECT_EQ(testing::XmlProblem("<?xml version=\"1.0\"?>\n<a x=\"1\"><b/>t &amp; u</a>\n"), "");
  // Each sample breaks one rule, such as crossed tags, an unquoted or repeated attribute, an
  // unknown entity or a second root.
  for (const char* bad : {"<a><b></a></b>", "<a>", "<a x=1/>", "<a x=\"1\" x=\"2\"/>",
                          "<a>x < y</a>", "<a>&nbsp;</a>", "<a/><b/>", "text"}) {
    EXPECT_NE(testing::XmlProblem(bad), "") << bad;
  }
}

TEST(Svg, DrawsVisibleControlsWithEscapedText) {
  Surface s("Plan <1>");
  s.SetSize(11340, 7200);
  Label& opaque = s.Add<Label>("Box");
  opaque.Move(1134, 567, 1008, 567);
  opaque.SetBackColor(Rgb(255, 0, 0));
  opaque.SetBorderStyle(vbFixedSingle);
  opaque.SetCaption("Müller & <Söhne> \"x\"\r\nline 2");
  opaque.SetToolTipText("tip & trick");
  Label& clear = s.Add<Label>("Clear");
  clear.Move(0, 0, 1134, 567);
  clear.SetBackStyle(vbTransparent);
  clear.SetCaption("Cat");
  clear.SetFontBold(true);
  Label& hidden = s.Add<Label>("Hidden");
  hidden.SetCaption("never shown");
  hidden.SetVisible(false);
  Line& line = s.Add<Line>("Line2");
  // The line runs past the surface's right edge at 11340, and its coordinates are still written as
  // set.
  line.SetEnds(0, 567, 11760, 567);
  Label& negative = s.Add<Label>("Negative");
  // A negative width leaves nothing to draw, so not even the caption may appear.
  negative.Move(100, 100, -50, 100);
  negative.SetCaption("gone");

  const std::string svg = RenderSvg(s);
  EXPECT_EQ(testing::XmlProblem(svg), "") << svg;
  EXPECT_TRUE(Contains(svg, "width=\"756\" height=\"480\" viewBox=\"0 0 11340 7200\""));
  EXPECT_TRUE(Contains(svg, "<title>Plan &lt;1&gt;</title>"));
  // The closing tag directly after the quote shows that the CR was taken off the line.
  EXPECT_TRUE(Contains(svg, "Müller &amp; &lt;Söhne&gt; &quot;x&quot;</tspan>"));
  EXPECT_TRUE(Contains(svg, ">line 2</tspan>"));
  EXPECT_TRUE(Contains(svg, "<title>tip &amp; trick</title>"));
  EXPECT_TRUE(Contains(svg, "fill=\"#ff0000\""));
  EXPECT_TRUE(Contains(svg, "font-weight=\"bold\""));
  EXPECT_TRUE(Contains(svg, "<line id=\"Line2\" x1=\"0\" y1=\"567\" x2=\"11760\" y2=\"567\""));
  EXPECT_FALSE(Contains(svg, "never shown"));
  EXPECT_FALSE(Contains(svg, "gone"));
  // The transparent label has text but no filled box.
  const std::size_t g = svg.find("<g id=\"Clear\">");
  ASSERT_NE(g, std::string::npos);
  // Groups are not nested, so the first end tag after the start closes this one.
  const std::string clear_group = svg.substr(g, svg.find("</g>", g) - g);
  // First and last match at the same place mean a single rectangle.
  EXPECT_EQ(clear_group.find("<rect"), clear_group.rfind("<rect"));  // the clip only
  EXPECT_TRUE(Contains(clear_group, "<clipPath"));
  EXPECT_TRUE(Contains(clear_group, ">Cat</tspan>"));
}

TEST(Svg, ControlCharactersAreDropped) {
  // The literal is split because a hex escape takes in every hex digit that follows, so "\x01b"
  // would be one character. The length of 5 counts a, the control character, b, the tab and c.
  EXPECT_EQ(XmlEscape(std::string("a\x01"
                                  "b\tc",
                                  5)),
            "ab\tc");
  EXPECT_EQ(XmlEscape("'&'"), "&apos;&amp;&apos;");
}

TEST(Svg, WrittenFileParsesWithXmllintWhereInstalled) {
  testing::TempDir dir;
  Surface s;
  s.Add<Label>("A").SetCaption("<&>");
  const std::string path = dir.File("s.svg");
  WriteSvg(s, path);
  std::ifstream in(path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, RenderSvg(s));
  // Only the outside check is skipped; the comparison above has already run.
  if (std::system("xmllint --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xmllint";
  EXPECT_EQ(std::system(("xmllint --noout '" + path + "'").c_str()), 0);
}

}  // namespace
}  // namespace zv::forms
