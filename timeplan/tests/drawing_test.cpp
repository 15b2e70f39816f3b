/*
 * Checks where the plan puts its labels and lines and what it leaves alone when a call fails. The
 * tests call the drawing methods directly on the fixture's plan and read the results back from the
 * control arrays Label1, CatLabel and Line1. Element 0 of each array is the template that is there
 * from the start, so drawn elements begin at 1 and a fresh array counts one. The expected
 * positions follow from a time axis that starts at 07:00 at x = 1134 and gives each day 16 hours.
 */
#include <gtest/gtest.h>

#include <vector>

#include "timeplan/tests/plan_fixture.h"

namespace zv::kestrune {
namespace {

using automation::Date;
using forms::Label;
using forms::Line;

// One row of the placement table; `what` is printed on a mismatch to tell which row failed.
struct TermCase {
  const char* what;
  std::int16_t view;
  Date start, end;
  float left, width;
};

// 4 March 2024 is a Monday.
TEST_F(PlanTest, DrawTermPlacesAndSizesByTime) {
  // In view 0 an hour is 672 wide, so 08:00 lies at 1134 + 672 = 1806. In the other views it is
  // 96, and view 1 adds 16 * 96 = 1536 for each day after Monday: Wednesday 10:00 is 1134 + 2 *
  // 1536 + 3 * 96 = 4494. Each midnight crossed takes 8 hours off the width, so 22:00 to 08:00
  // counts 10 - 8 = 2 hours, 1344 in view 0. Widths count minute boundaries, not elapsed seconds.
  const TermCase cases[] = {
      {"day 08:00-09:30", 0, At(2024, 3, 4, 8, 0), At(2024, 3, 4, 9, 30), 1806, 1008},
      {"day 50 minutes, with fractions", 0, At(2024, 3, 4, 8, 0), At(2024, 3, 4, 8, 50), 1806, 560},
      {"week, Wednesday 10-11", 1, At(2024, 3, 6, 10, 0), At(2024, 3, 6, 11, 0), 4494, 96},
      {"week, Monday 20:00 to Tuesday 09:00", 1, At(2024, 3, 4, 20, 0), At(2024, 3, 5, 9, 0), 2382,
       480},
      {"week, Sunday", 1, At(2024, 3, 10, 8, 0), At(2024, 3, 10, 9, 0), 10446, 96},
      {"view 2: no week-day offset", 2, At(2024, 3, 6, 10, 0), At(2024, 3, 6, 11, 0), 1422, 96},
      {"view -1 as view 2", -1, At(2024, 3, 6, 10, 0), At(2024, 3, 6, 11, 0), 1422, 96},
      {"day, starts before 07:00", 0, At(2024, 3, 4, 6, 30), At(2024, 3, 4, 8, 0), 798, 1008},
      {"day, across midnight", 0, At(2024, 3, 4, 22, 0), At(2024, 3, 5, 8, 0), 11214, 1344},
      {"day, two midnights", 0, At(2024, 3, 4, 22, 0), At(2024, 3, 6, 8, 0), 11214, 12096},
      {"week, across midnight", 1, At(2024, 3, 4, 22, 0), At(2024, 3, 5, 8, 0), 2574, 192},
      {"one minute boundary passed", 0, At(2024, 3, 4, 8, 0, 59), At(2024, 3, 4, 8, 1, 0), 1806,
       168.0f / 15},
      {"no minute boundary passed", 0, At(2024, 3, 4, 8, 0, 0), At(2024, 3, 4, 8, 0, 59), 1806, 0},
      {"end before start passes on", 0, At(2024, 3, 4, 10, 0), At(2024, 3, 4, 9, 0), 3150, -672},
  };
  // Each case draws a new label, since an index can be loaded only once; 0 is taken by the
  // template.
  std::int16_t nr = 1;
  for (const TermCase& c : cases) {
    plan.DrawTerm(nr, c.start, c.end, c.view, 255, 567, "x\\1");
    const Label& label = plan.Label1(nr);
    // A minute in view 0 is 11.2 wide, which a float cannot hold exactly, hence the comparison
    // with tolerance.
    EXPECT_FLOAT_EQ(label.Left(), c.left) << c.what;
    EXPECT_FLOAT_EQ(label.Width(), c.width) << c.what;
    ++nr;
  }
}

// Every value differs from the defaults, such as the height of 567, so a setting that was not
// applied shows. The tag carries the times as two-digit hours and minutes above the caption, the
// text the tool tip draws on.
TEST_F(PlanTest, DrawTermSetsTheLabel) {
  plan.SetTHeight(400);
  plan.DrawTerm(1, At(2024, 3, 4, 8, 5), At(2024, 3, 4, 17, 45), 0, forms::Rgb(0, 255, 0), 800,
                "Text\\3");
  const Label& label = plan.Label1(1);
  EXPECT_TRUE(label.Visible());
  EXPECT_EQ(label.Top(), 800);
  EXPECT_EQ(label.Height(), 400);
  EXPECT_EQ(label.BackColor(), forms::Rgb(0, 255, 0));
  EXPECT_EQ(label.Caption(), "Text\\3");
  EXPECT_EQ(label.Tag(), "08:05 - 17:45\r\nText\\3");
  EXPECT_EQ(label.BorderStyle(), forms::vbFixedSingle);
  EXPECT_EQ(label.ForeColor(), forms::vbWindowText);  // kept from the template
  EXPECT_EQ(label.BackStyle(), forms::vbOpaque);
  EXPECT_EQ(backend.Count("create Label1(1) Label"), 1);
}

// A new THeight applies to later labels only. DrawCat takes a number one below the element it
// loads, so categories 0 and 1 end up in CatLabel(1) and CatLabel(2).
TEST_F(PlanTest, LabelsKeepTheHeightInForceWhenDrawn) {
  plan.DrawTerm(1, At(2024, 3, 4, 8, 0), At(2024, 3, 4, 9, 0), 0, 0, 0, "a\\1");
  plan.DrawCat(0, "A", 0, 0, 1);
  plan.SetTHeight(300);
  plan.DrawTerm(2, At(2024, 3, 4, 8, 0), At(2024, 3, 4, 9, 0), 0, 0, 300, "b\\2");
  plan.DrawCat(1, "B", 0, 300, 2);
  EXPECT_EQ(plan.Label1(1).Height(), 567);
  EXPECT_EQ(plan.CatLabel(1).Height(), 567);
  EXPECT_EQ(plan.Label1(2).Height(), 300);
  EXPECT_EQ(plan.CatLabel(2).Height(), 300);
}

// Loading the array element has to come before any property is set: otherwise the failing second
// call would have moved or renamed the label already there. A negative index raises a different
// error from a used one. The final count of 2 is the template plus the one label that succeeded.
TEST_F(PlanTest, DrawTermAtAUsedIndexChangesNothing) {
  const Date s = At(2024, 3, 4, 8, 0), e = At(2024, 3, 4, 9, 0);
  EXPECT_EQ(Caught([&] { plan.DrawTerm(0, s, e, 0, 255, 0, "t\\1"); }),
            forms::kObjectAlreadyLoaded);
  EXPECT_FALSE(plan.Label1(0).Visible());
  EXPECT_EQ(plan.Label1(0).Caption(), "Label1");
  plan.DrawTerm(1, s, e, 0, 255, 0, "first\\1");
  EXPECT_EQ(Caught([&] { plan.DrawTerm(1, e, e, 1, 0, 999, "second\\2"); }),
            forms::kObjectAlreadyLoaded);
  EXPECT_EQ(plan.Label1(1).Caption(), "first\\1");
  EXPECT_EQ(plan.Label1(1).Top(), 0);
  EXPECT_EQ(Caught([&] { plan.DrawTerm(-1, s, e, 0, 255, 0, "t\\1"); }),
            forms::kControlArrayElementMissing);
  EXPECT_EQ(plan.Label1.Count(), 2);
}

// View 0 has a line for each hour from 08:00 to 22:00, 672 apart. The other views have one at the
// end of each of the first six days: 1134 + 1536 = 2670, up to 1134 + 6 * 1536 = 10350.
TEST_F(PlanTest, DrawScaleForEachView) {
  const struct {
    std::int16_t view;
    std::vector<float> xs;
  } cases[] = {
      {0,
       {1806, 2478, 3150, 3822, 4494, 5166, 5838, 6510, 7182, 7854, 8526, 9198, 9870, 10542,
        11214}},
      {1, {2670, 4206, 5742, 7278, 8814, 10350}},
      {2, {2670, 4206, 5742, 7278, 8814, 10350}},
  };
  for (const auto& c : cases) {
    // Without this the lines of the previous view would still occupy the indexes and DrawScale
    // would fail.
    plan.Clear();
    plan.DrawScale(c.view);
    ASSERT_EQ(plan.Line1.Count(), static_cast<int>(c.xs.size()) + 1) << c.view;
    for (std::size_t i = 0; i < c.xs.size(); ++i) {
      const Line& line = plan.Line1(static_cast<int>(i) + 1);
      EXPECT_EQ(line.X1(), c.xs[i]) << c.view << " " << i;
      EXPECT_EQ(line.X2(), c.xs[i]);
      EXPECT_EQ(line.Y1(), 0);
      EXPECT_EQ(line.Y2(), 7195);
      EXPECT_TRUE(line.Visible());
    }
  }
  // Again without Clear: fails at the first line and leaves the scale as it is.
  EXPECT_EQ(Caught([&] { plan.DrawScale(0); }), forms::kObjectAlreadyLoaded);
  // The template and the six lines of view 2, the last case drawn; the template keeps its own X1.
  EXPECT_EQ(plan.Line1.Count(), 7);
  EXPECT_EQ(plan.Line1(0).X1(), 1140);
}

TEST_F(PlanTest, DrawCatAddsTheCategoryLabel) {
  plan.DrawCat(0, "A", 255, 0, 7);
  const Label& label = plan.CatLabel(1);
  EXPECT_EQ(label.Left(), 0);
  EXPECT_EQ(label.Top(), 0);
  EXPECT_EQ(label.Width(), 1134);
  EXPECT_EQ(label.Height(), 567);
  EXPECT_TRUE(label.Visible());
  EXPECT_EQ(label.GetFont().name, "Anwend");
  EXPECT_EQ(label.GetFont().size, 11);
  EXPECT_TRUE(label.GetFont().bold());
  EXPECT_EQ(label.ForeColor(), 255);
  EXPECT_EQ(label.Caption(), "A");
  EXPECT_EQ(label.Tag(), "7");
  EXPECT_EQ(label.BackStyle(), forms::vbTransparent);
  EXPECT_EQ(label.ToolTipText(), "Neuen Termin erfassen durch Doppelclick");
}

// The element is the number plus one: -1 hits the template at 0, and 32767 would need 32768, which
// does not fit in 16 bits.
TEST_F(PlanTest, DrawCatAtTheEdgesFails) {
  EXPECT_EQ(Caught([&] { plan.DrawCat(-1, "T", 0, 0, 1); }), forms::kObjectAlreadyLoaded);
  EXPECT_EQ(plan.CatLabel(0).Caption(), "Label2");
  EXPECT_EQ(Caught([&] { plan.DrawCat(32767, "T", 0, 0, 1); }), automation::errors::kOverflow);
  EXPECT_EQ(plan.CatLabel.Count(), 1);
  plan.DrawCat(32766, "Last", 0, 0, 1);  // the highest element there is
  EXPECT_TRUE(plan.CatLabel.Exists(32767));
}

}  // namespace
}  // namespace zv::kestrune
