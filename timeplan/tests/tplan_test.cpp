/*
 * Drives one Tplan through its drawing members and through simulated mouse moves, presses and
 * double clicks, then compares its element arrays, tool tip and properties with exact twip values.
 * Each test gets a new PlanTest, whose plan starts in user mode with a headless backend. Input
 * goes in through the backend at control coordinates, and what the plan tells its host comes back
 * in the fixture's `events` and `changed`. Both lists grow until the test ends, so each comparison
 * covers everything since its start.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/forms/property_bag.h"
#include "timeplan/tests/plan_fixture.h"

namespace zv::kestrune {
namespace {

using forms::Label;

// Leaves out Line2(0), which SetCatLines does not move. Each line must also be level, with Y1
// equal to Y2; a slanted one is reported without ending the test.
std::vector<float> RowLineHeights(const Tplan& plan) {
  std::vector<float> ys;
  for (int i = 1; i <= 12; ++i) {
    EXPECT_EQ(plan.Line2(i).Y1(), plan.Line2(i).Y2());
    ys.push_back(plan.Line2(i).Y1());
  }
  return ys;
}

std::vector<float> Multiples(float step) {
  std::vector<float> ys;
  for (int i = 1; i <= 12; ++i) ys.push_back(step * static_cast<float>(i));
  return ys;
}

TEST_F(PlanTest, DesignSurface) {
  EXPECT_EQ(plan.Width(), 11340);
  EXPECT_EQ(plan.Height(), 7200);
  EXPECT_EQ(plan.TerminNr(), 0);
  EXPECT_EQ(plan.THeight(), 567);
  const Label& tip = plan.ToolTip;
  EXPECT_FALSE(tip.Visible());
  EXPECT_EQ(tip.BackColor(), forms::Rgb(255, 255, 128));
  EXPECT_EQ(tip.GetFont(), (forms::Font{"Anwend", 9.75, 400, 0}));
  EXPECT_TRUE(tip.AutoSize());
  EXPECT_EQ(tip.BorderStyle(), forms::vbFixedSingle);
  EXPECT_EQ(plan.Label1(0).BackColor(), forms::vbWindowBackground);
  EXPECT_EQ(plan.Label1(0).ForeColor(), forms::vbWindowText);
  EXPECT_EQ(plan.Line2(0).Y1(), -45);
  EXPECT_EQ(plan.Line2(1).Y1(), 1701);
  EXPECT_EQ(plan.Line2(2).Y1(), 1134);
  EXPECT_EQ(plan.Line2(3).Y1(), 567);
  EXPECT_EQ(plan.Line2(12).Y1(), 6804);
  EXPECT_EQ(plan.Line2(6).X2(), 11880);
  EXPECT_EQ(plan.Line2(5).X2(), 11760);
  EXPECT_EQ(plan.Line1(0).Y2(), 7195);
}

TEST_F(PlanTest, DoubleClickOnAppointmentSetsTerminNrBeforeDblClick) {
  // In view 0 a quarter hour is 168 twips, so 08:00 starts at 1134 + 4 * 168 = 1806 and the hour
  // is 672 wide. The number comes from field 2 of the caption, here 17.
  plan.DrawTerm(1, At(2024, 3, 4, 8, 0), At(2024, 3, 4, 9, 0), 0, 255, 567, "Text\\17\\x");
  backend.DblClick(plan, 1900, 600);  // inside Label1(1): 1806..2478, 567..1134
  EXPECT_EQ(events, std::vector<std::string>{"DblClick TerminNr=17"});
  EXPECT_EQ(changed, std::vector<std::string>{"TerminNr"});
}

TEST_F(PlanTest, DoubleClickInDesignModeKeepsTerminNr) {
  plan.SetTerminNr(3);
  Place(false);
  plan.SetTerminNr(5);
  EXPECT_EQ(plan.TerminNr(), 3);
  plan.DrawTerm(1, At(2024, 3, 4, 8, 0), At(2024, 3, 4, 9, 0), 0, 255, 567, "Text\\17");
  backend.DblClick(plan, 1900, 600);
  EXPECT_EQ(plan.TerminNr(), 3);
  // Design mode drops the 17 from the caption but still raises the event, which therefore reads
  // the old 3.
  EXPECT_EQ(events, std::vector<std::string>{"DblClick TerminNr=3"});
  EXPECT_EQ(changed, std::vector<std::string>{"TerminNr"});  // only the one in user mode
}

TEST_F(PlanTest, DoubleClickOnCaptionWithoutNumberIsNotPassedOn) {
  plan.SetTerminNr(4);
  // None of these has a second field that is a whole number within 16 bits: it is absent, empty, a
  // letter, above 32767 or a fraction.
  const char* captions[] = {"Text", "Text\\", "Text\\x", "Text\\40000", "Text\\1.5"};
  for (const char* caption : captions) {
    // Label1(1) has to go before each round, because DrawTerm fails with 360 on a number already
    // in use.
    plan.Clear();
    plan.DrawTerm(1, At(2024, 3, 4, 8, 0), At(2024, 3, 4, 9, 0), 0, 255, 567, caption);
    backend.DblClick(plan, 1900, 600);
  }
  EXPECT_EQ(plan.TerminNr(), 4);
  EXPECT_TRUE(events.empty());
}

TEST_F(PlanTest, CategoryEventsReportTheStoredNumberAndThePoint) {
  // CatNr 0 becomes CatLabel(1) and CatNr 1 becomes CatLabel(2); the last argument, 5 or 42, is
  // what CatDblClick reports.
  plan.DrawCat(0, "A", 0, 0, 5);
  plan.DrawCat(1, "B", 0, 1134, 42);
  backend.DblClick(plan, 100, 1200);
  backend.MouseDown(plan, 10, 1154, forms::vbLeftButton);  // (10, 20) within CatLabel(2)
  backend.MouseDown(plan, 500, 100, forms::vbRightButton, forms::vbShiftMask);
  backend.DblClick(plan, 500, 100);
  // The press is reported in control coordinates: 20 within the label plus its top 1134 gives
  // 1154.
  EXPECT_EQ(events, (std::vector<std::string>{"CatDblClick 42", "CatMousedown 10 1154",
                                              "CatMousedown 500 100", "CatDblClick 5"}));
  EXPECT_EQ(plan.TerminNr(), 0);
}

// A backend whose text is always 1940 twips wide, so the tool tip with its frame is 2000.
class FixedWidthBackend : public forms::HeadlessBackend {
 public:
  forms::TextExtent MeasureText(const forms::Font&, std::string_view) override {
    return {1940, 440};
  }
};

TEST_F(PlanTest, ToolTipShowsTimesStaysInsideAndHides) {
  FixedWidthBackend fixed;
  plan.SetBackend(&fixed);
  // Detached before `fixed` ends, also when a failure throws out of the test, so that
  // the fixture's own detach does not call a backend that is gone.
  struct Detach {
    Tplan& plan;
    // Locals end in reverse order of declaration, so `detach` must stay declared after `fixed`.
    ~Detach() { plan.SetBackend(nullptr); }
  } const detach{plan};
  plan.DrawTerm(1, At(2024, 3, 4, 8, 30), At(2024, 3, 4, 10, 0), 0, 255, 567, "Meier\\1");
  plan.DrawTerm(2, At(2024, 3, 4, 8, 0), At(2024, 3, 4, 9, 0), 0, 255, 1134, "Huber\\2");
  Label& far = plan.Label1(2);
  // Moved far right so that a tip 2000 wide would run past the design width.
  far.SetLeft(10000);
  const Label& tip = plan.ToolTip;

  // Over the first label (Left 2142, Top 567) at (100, 50) within it.
  fixed.MouseMove(plan, 2242, 617);
  EXPECT_TRUE(tip.Visible());
  EXPECT_EQ(tip.Caption(), "08:30 - 10:00\r\nMeier\\1");
  EXPECT_EQ(tip.Width(), 2000);
  EXPECT_EQ(tip.Left(), 2242);
  EXPECT_EQ(tip.Top(), 567 + 50 + 200);

  // Straight onto the other label: new text, same place.
  fixed.MouseMove(plan, 10100, 1200);
  EXPECT_EQ(tip.Caption(), "08:00 - 09:00\r\nHuber\\2");
  EXPECT_EQ(tip.Left(), 2242);
  EXPECT_EQ(tip.Top(), 817);

  // The free surface hides it; shown anew it is clamped to the design width.
  fixed.MouseMove(plan, 6000, 6000);
  EXPECT_FALSE(tip.Visible());
  fixed.MouseMove(plan, 10100, 1200);
  EXPECT_TRUE(tip.Visible());
  // 10100 + 2000 would end at 12100, beyond 11340, so Left becomes 11340 - 2000 = 9340.
  EXPECT_EQ(tip.Left(), 9340);
  EXPECT_EQ(tip.Top(), 1134 + 66 + 200);

  // Over a category label or over the tool tip itself nothing changes.
  plan.DrawCat(0, "A", 0, 0, 1);
  fixed.MouseMove(plan, 100, 100);
  // This point lies left of Label1(2) at 10000; if the move reached the free surface, the tip
  // would hide.
  fixed.MouseMove(plan, tip.Left() + 10, tip.Top() + 10);
  EXPECT_TRUE(tip.Visible());
  EXPECT_EQ(tip.Left(), 9340);
  EXPECT_TRUE(events.empty());
}

TEST_F(PlanTest, ClearOnEmptyPlanDoesNothing) {
  // Drops what the fixture's set-up may have logged, so the log speaks for Clear alone.
  backend.ClearLog();
  plan.Clear();
  EXPECT_TRUE(backend.Log().empty());
}

TEST_F(PlanTest, ClearStopsAtTheFirstGap) {
  plan.DrawScale(1);
  plan.DrawTerm(1, At(2024, 3, 4, 8, 0), At(2024, 3, 4, 9, 0), 0, 255, 567, "a\\1");
  plan.DrawTerm(2, At(2024, 3, 4, 10, 0), At(2024, 3, 4, 11, 0), 0, 255, 567, "b\\2");
  plan.DrawCat(0, "A", 0, 0, 1);
  plan.DrawCat(2, "C", 0, 1134, 3);  // no CatNr 1: elements 1 and 3
  plan.SetTerminNr(9);
  plan.SetTHeight(400);
  backend.MouseMove(plan, 1900, 600);  // shows the tool tip over Label1(1)
  ASSERT_TRUE(plan.ToolTip.Visible());

  // Label1 is emptied first. CatLabel holds 0, 1 and 3: element 1 goes, element 2 is missing and
  // raises the error, so 3 stays and the turn of Line1 never comes. Its template and six day lines
  // still make 7.
  EXPECT_EQ(Caught([&] { plan.Clear(); }), forms::kControlArrayElementMissing);
  EXPECT_EQ(plan.Label1.Indexes(), std::vector<int>{0});
  EXPECT_EQ(plan.CatLabel.Indexes(), (std::vector<int>{0, 3}));
  EXPECT_EQ(plan.Line1.Count(), 7);
  EXPECT_EQ(plan.TerminNr(), 9);
  EXPECT_EQ(plan.THeight(), 400);
  EXPECT_EQ(RowLineHeights(plan), Multiples(400));
  // The tip stays up although the label it describes is already gone.
  EXPECT_TRUE(plan.ToolTip.Visible());
}

TEST_F(PlanTest, ClearThenDrawAgain) {
  plan.DrawScale(0);
  plan.DrawCat(0, "A", 0, 0, 1);
  plan.DrawTerm(1, At(2024, 3, 4, 8, 0), At(2024, 3, 4, 9, 0), 0, 255, 567, "a\\1");
  plan.Clear();
  // Only the template, element 0, is left in each of the three arrays.
  EXPECT_EQ(plan.Label1.Count() + plan.CatLabel.Count() + plan.Line1.Count(), 3);
  plan.DrawScale(1);
  plan.DrawCat(0, "A", 0, 0, 1);
  plan.DrawTerm(1, At(2024, 3, 4, 8, 0), At(2024, 3, 4, 9, 0), 1, 255, 567, "a\\1");
  EXPECT_EQ(plan.Line1.Count(), 7);
}

TEST_F(PlanTest, SettingTHeightMovesTheRowLines) {
  plan.SetTHeight(400);
  EXPECT_EQ(changed, std::vector<std::string>{"THeight"});
  EXPECT_EQ(RowLineHeights(plan), Multiples(400));
  EXPECT_EQ(plan.Line2(0).Y1(), -45);
  EXPECT_EQ(plan.Line2(6).X2(), 11880);
  plan.SetTHeight(0);
  // With a height of 0 all twelve lines fall together at the top edge.
  EXPECT_EQ(RowLineHeights(plan), Multiples(0));
  plan.SetTHeight(-10);
  EXPECT_EQ(plan.THeight(), -10);
  EXPECT_EQ(plan.Line2(3).Y1(), -30);
}

TEST_F(PlanTest, PersistenceRoundTrip) {
  plan.SetTerminNr(17);
  plan.SetTHeight(400);
  forms::PropertyBag bag;
  plan.WriteProperties(bag);
  EXPECT_EQ(bag.Names(), (std::vector<std::string>{"TerminNr", "THeight"}));
  EXPECT_EQ(bag.ToText(), "TerminNr = Integer 17\nTHeight = Long 400\n");

  // Restored in design mode: the stored TerminNr comes back all the same.
  Tplan restored;
  forms::ControlSite design;
  design.user_mode = false;
  restored.SetSite(design);
  // Goes through the text form, so the types Integer and Long must survive parsing too.
  restored.ReadProperties(forms::PropertyBag::Parse(bag.ToText()));
  EXPECT_EQ(restored.TerminNr(), 17);
  EXPECT_EQ(restored.THeight(), 400);
  // The lines wait for SetCatLines.
  EXPECT_EQ(restored.Line2(1).Y1(), 1701);
  EXPECT_EQ(restored.Line2(12).Y1(), 6804);
  restored.SetCatLines();
  EXPECT_EQ(RowLineHeights(restored), Multiples(400));

  // Defaults are not written, and an empty bag restores them.
  Tplan fresh;
  forms::PropertyBag empty;
  fresh.WriteProperties(empty);
  EXPECT_TRUE(empty.empty());
  fresh.ReadProperties(empty);
  EXPECT_EQ(fresh.TerminNr(), 0);
  EXPECT_EQ(fresh.THeight(), 567);
}

TEST_F(PlanTest, NewInstanceTakesTheDefaults) {
  forms::PropertyBag bag;
  // The third argument is the default; a value equal to it would not be stored, hence 3 and 300.
  bag.WriteProperty("TerminNr", std::int16_t{3}, std::int16_t{0});
  bag.WriteProperty("THeight", std::int32_t{300}, std::int32_t{567});
  plan.ReadProperties(bag);
  // Runs after the read on purpose: it must overwrite values already loaded, not just fill a new
  // control.
  plan.InitProperties();
  EXPECT_EQ(plan.TerminNr(), 0);
  EXPECT_EQ(plan.THeight(), 567);
}

}  // namespace
}  // namespace zv::kestrune
