/*
 * Runs the built tplanhost as a separate process and inspects the SVG and bitmap it leaves in a
 * temporary folder.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/forms/tests/temp_dir.h"
#include "platform/forms/tests/xml_check.h"
#include "timeplan/tests/plan_fixture.h"

namespace {

TEST(TplanHost, WritesAWellFormedSvgOfTheWeek) {
  zv::forms::testing::TempDir dir;
  const std::string bin = zv::kestrune::BinaryDir();
  const std::string svg_path = dir.File("week.svg");
  const std::string bmp_path = dir.File("toolbox.bmp");
  // Setting ZV_REGISTRY makes the host use this hive instead of creating its own. Both output
  // streams go to a file, which keeps the test log quiet.
  const std::string command = "ZV_REGISTRY='" + dir.File("registry.reg") + "' '" + bin +
                              "/bin/tplanhost' --out '" + svg_path + "' --bitmap '" + bmp_path +
                              "' > '" + dir.File("out.txt") + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);

  std::ifstream in(svg_path);
  ASSERT_TRUE(in);
  const std::string svg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(zv::forms::testing::XmlProblem(svg), "");
  // The captions with & and < prove that text is escaped. The tool tip appears because the mouse
  // at (1400, 800) lies on the first label: 08:30 to 12:00 on Monday spans x 1278 to 1614, and its
  // row y 567 to 1134.
  for (const char* drawn :
       {">Besprechung</tspan>", ">Urlaub</tspan>", ">Wochenplanung\\101\\Team</tspan>",
        ">Meier &amp; Söhne\\103\\Angebot</tspan>", ">Kunde &lt;Nord&gt;\\104\\Besuch</tspan>",
        ">08:30 - 12:00</tspan>",  // the tool tip over the first appointment
        "<line id=\"Line1(6)\" x1=\"10350\"", "<title>Neuen Termin erfassen durch Doppelclick"}) {
    EXPECT_NE(svg.find(drawn), std::string::npos) << drawn;
  }
  // A second opinion from xmllint, skipped where the tool is not installed.
  if (std::system("xmllint --version >/dev/null 2>&1") == 0) {
    EXPECT_EQ(std::system(("xmllint --noout '" + svg_path + "'").c_str()), 0);
  }
  std::ifstream bmp(bmp_path, std::ios::binary);
  EXPECT_TRUE(bmp);
}

}  // namespace
