/*
 * Exercises surfaces, control arrays, mouse routing, label sizing, colours and user-control events
 * without a window. The headless backend logs what the surface tells it and feeds mouse input back
 * in, so a test can check both directions. Fixture tests share a surface that is already attached,
 * which is why a full log starts with the attach entry; the others build their own objects.
 * Expected errors are caught and compared by number, with 0 meaning that none was raised.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/automation/error.h"
#include "platform/forms/backend.h"
#include "platform/forms/control.h"
#include "platform/forms/surface.h"

namespace zv::forms {
namespace {

using automation::Error;

// Runs `f` and returns the number of the Error it raised, or 0.
template <class F>
std::int32_t Caught(F&& f, std::string* description = nullptr) {
  // Only Error is caught; another exception type escapes and fails the test. Without an error,
  // `description` keeps its old content.
  try {
    f();
  } catch (const Error& e) {
    if (description != nullptr) *description = e.description();
    return e.number();
  }
  return 0;
}

class SurfaceTest : public ::testing::Test {
 protected:
  SurfaceTest() {
    surface.SetSize(6000, 4000);
    surface.SetBackend(&backend);
  }
  // Declared before the surface, so it is destroyed after it and the surface's pointer stays valid
  // to the end.
  HeadlessBackend backend;
  Surface surface{"Form1"};
};

TEST_F(SurfaceTest, LoadedElementCopiesTemplateAndStartsHidden) {
  ControlArray<Label> labels(surface, "Label1");
  Label& tmpl = labels(0);
  tmpl.Move(240, 360, 615, 255);
  tmpl.SetCaption("Label1");
  tmpl.SetBackColor(vbWindowBackground);
  tmpl.SetToolTipText("tip");
  tmpl.SetFontBold(true);
  int clicks = 0;
  // Set before Load, because the new element takes its handlers from the template at that moment.
  tmpl.on_dbl_click = [&](Control& sender) { clicks += sender.Index(); };

  Label& e = labels.Load(3);
  EXPECT_FALSE(e.Visible());
  EXPECT_TRUE(tmpl.Visible());
  EXPECT_EQ(e.Index(), 3);
  EXPECT_EQ(e.Name(), "Label1");
  EXPECT_EQ(e.QualifiedName(), "Label1(3)");
  EXPECT_EQ(e.Caption(), "Label1");
  EXPECT_EQ(e.Left(), 240);
  EXPECT_EQ(e.Height(), 255);
  EXPECT_EQ(e.BackColor(), vbWindowBackground);
  EXPECT_EQ(e.ToolTipText(), "tip");
  EXPECT_TRUE(e.GetFont().bold());
  // The count covers loaded elements only, while UBound is the highest index: 0 and 3 give a count
  // of 2 and a bound of 3.
  EXPECT_EQ(labels.Count(), 2);
  EXPECT_EQ(labels.UBound(), 3);
  EXPECT_EQ(labels.Indexes(), (std::vector<int>{0, 3}));

  // The handler came along and tells the elements apart by index.
  e.SetVisible(true);
  // Both elements cover 240 to 855 by 360 to 615, so the point hits either. A sum of 3 shows that
  // the loaded element lies on top; the template would have added 0.
  backend.DblClick(surface, 300, 400);
  EXPECT_EQ(clicks, 3);
}

TEST_F(SurfaceTest, ElementErrorsLeaveTheArrayAsItWas) {
  ControlArray<Line> lines(surface, "Line1");
  // The 99 marks this element, so a refused second Load that replaced it would be noticed.
  lines.Load(1).SetX1(99);
  std::string text;
  EXPECT_EQ(Caught([&] { lines.Load(1); }, &text), kObjectAlreadyLoaded);
  EXPECT_EQ(text, "Object already loaded");
  EXPECT_EQ(lines(1).X1(), 99);
  EXPECT_EQ(Caught([&] { lines.Load(0); }), kObjectAlreadyLoaded);
  EXPECT_EQ(Caught([&] { lines.Unload(2); }, &text), kControlArrayElementMissing);
  EXPECT_EQ(text, "Control array element '2' doesn't exist");
  EXPECT_EQ(Caught([&] { lines(2); }), kControlArrayElementMissing);
  // Element 0 belongs to the design and has an error number of its own, unlike an index that is
  // not loaded.
  EXPECT_EQ(Caught([&] { lines.Unload(0); }), kCannotUnloadDesignControl);
  // These two lie just outside 0 to 32767, the indexes a 16-bit Integer can hold.
  EXPECT_EQ(Caught([&] { lines.Load(-1); }), kControlArrayElementMissing);
  EXPECT_EQ(Caught([&] { lines.Load(32768); }), kControlArrayElementMissing);
  EXPECT_EQ(lines.Count(), 2);

  lines.Unload(1);
  EXPECT_EQ(lines.Count(), 1);
  EXPECT_EQ(lines.Find(1), nullptr);
  // Unloading also takes the control off the surface, and the backend hears of it exactly once.
  EXPECT_EQ(surface.Controls().size(), 1u);
  EXPECT_EQ(backend.Count("destroy Line1(1)"), 1);
  lines.Load(1);  // the index is free again
}

TEST_F(SurfaceTest, BackendSeesCreationChangesAndRemoval) {
  Label& a = surface.Add<Label>("A");
  a.SetLeft(10);
  a.SetLeft(10);  // unchanged: nobody is told
  a.SetCaption("x");
  surface.Remove(a);
  // Comparing the whole log checks the order too, and a second "change A Left" would fail it.
  EXPECT_EQ(backend.Log(),
            (std::vector<std::string>{"attach Form1", "create A Label", "change A Left",
                                      "change A Caption", "destroy A"}));
  EXPECT_TRUE(backend.Live().empty());
}

TEST(SurfaceBackend, LateBackendIsToldOfExistingControls) {
  Surface s("Late");
  s.Add<Label>("A");
  s.Add<Line>("L");
  {
    // The inner scope ends the backend's life before the surface's, so it must be detached before
    // the brace closes.
    HeadlessBackend backend;
    s.SetBackend(&backend);
    // Controls that existed before the backend are announced on attaching, in the order they were
    // added.
    EXPECT_EQ(backend.Log(),
              (std::vector<std::string>{"attach Late", "create A Label", "create L Line"}));
    EXPECT_EQ(backend.Live().size(), 2u);
    s.SetBackend(nullptr);
    EXPECT_EQ(backend.Log().back(), "detach Late");
    EXPECT_TRUE(backend.Live().empty());
  }
  s.Add<Label>("B");  // no backend now: nothing dangles
}

TEST_F(SurfaceTest, InputGoesToTopmostVisibleControlInItsCoordinates) {
  Label& below = surface.Add<Label>("Below");
  below.Move(100, 100, 1000, 1000);
  Label& above = surface.Add<Label>("Above");
  above.Move(500, 500, 1000, 1000);
  Line& line = surface.Add<Line>("L");
  line.SetEnds(0, 0, 6000, 4000);  // lines never take the mouse

  std::vector<std::string> seen;
  auto record = [&](Control& c, const MouseArgs& m) {
    seen.push_back(c.Name() + " " + std::to_string(m.button) + " " + std::to_string(m.shift) + " " +
                   std::to_string(int(m.x)) + "," + std::to_string(int(m.y)));
  };
  below.on_mouse_down = record;
  above.on_mouse_down = record;
  surface.on_mouse_down = [&](const MouseArgs& m) {
    seen.push_back("surface " + std::to_string(int(m.x)) + "," + std::to_string(int(m.y)));
  };

  // The handler gets control coordinates: 600,700 less the corner at 500,500 is 100,200. The right
  // button is 2 and shift is 1.
  backend.MouseDown(surface, 600, 700, vbRightButton, vbShiftMask);
  backend.MouseDown(surface, 200, 150);
  backend.MouseDown(surface, 3000, 3000);
  // Hiding the upper label lets the same point through to the lower one, where it is 500,600 from
  // the corner at 100,100.
  above.SetVisible(false);
  backend.MouseDown(surface, 600, 700);
  above.SetVisible(true);
  // Brings the lower label to the front, so it wins although the other is visible again.
  below.ZOrder(0);
  backend.MouseDown(surface, 600, 700);
  EXPECT_EQ(seen,
            (std::vector<std::string>{"Above 2 1 100,200", "Below 1 0 100,50", "surface 3000,3000",
                                      "Below 1 0 500,600", "Below 1 0 500,600"}));
  // The right and bottom edges belong to the neighbour.
  EXPECT_EQ(surface.HitTest(1099, 1099), &below);
  // Below covers 100 up to but not including 1100, so at 1100 the point falls to Above, which
  // itself ends before 1500.
  EXPECT_EQ(surface.HitTest(1100, 1100), &above);
  EXPECT_EQ(surface.HitTest(1500, 1500), nullptr);
}

TEST_F(SurfaceTest, HandlerMayUnloadItsOwnElement) {
  ControlArray<Label> labels(surface, "Label1");
  // The handler removes the control whose click is still being delivered, so delivery must not
  // depend on that control afterwards.
  labels(0).on_click = [&](Control& c) { labels.Unload(c.Index()); };
  // Element 1 copies the handler, and with the template hidden only that element can take the
  // click.
  labels(0).SetVisible(false);
  Label& e = labels.Load(1);
  e.Move(0, 0, 100, 100);
  e.SetVisible(true);
  backend.Click(surface, 50, 50);
  EXPECT_FALSE(labels.Exists(1));
}

TEST(LabelAutoSize, TakesTheSizeOfEveryCaptionLine) {
  Surface s;
  Label& l = s.Add<Label>("Tip");
  l.SetFont(Font{"Anwend", 10, 400, 0});  // an em of 200 twips
  l.SetAutoSize(true);
  l.SetCaption("08:30 - 10:00\r\nÄrzte");  // 13 and 5 characters, two lines
  EXPECT_FLOAT_EQ(l.Width(), 13 * 120.0f);
  EXPECT_FLOAT_EQ(l.Height(), 2 * 250.0f);
  l.SetFontSize(20);  // refits with the font
  EXPECT_FLOAT_EQ(l.Width(), 13 * 240.0f);
  l.SetBorderStyle(vbFixedSingle);
  l.SetCaption("a");
  // One character at 20 points takes 240 twips, and the border adds 60 in all.
  EXPECT_FLOAT_EQ(l.Width(), 240.0f + 60.0f);
  l.SetAutoSize(false);
  l.SetCaption("a much longer caption");
  // With autosizing off, the last fitted width of 300 stays.
  EXPECT_FLOAT_EQ(l.Width(), 300.0f);
}

TEST(Colors, SystemColoursResolveThroughThePalette) {
  // The high bit marks a system colour and the low byte is its index, 15 for the button face.
  EXPECT_EQ(vbButtonFace, static_cast<Color>(0x8000000Fu));
  EXPECT_EQ(vbWindowText, static_cast<Color>(0x80000008u));
  EXPECT_EQ(HtmlColor(vbWindowBackground), "#ffffff");
  EXPECT_EQ(HtmlColor(vbWindowText), "#000000");
  EXPECT_EQ(HtmlColor(vbButtonFace), "#f0f0f0");
  EXPECT_EQ(HtmlColor(Rgb(255, 255, 128)), "#ffff80");
  // Red sits in the lowest byte, so plain 255 is pure red, while the HTML form puts red first.
  EXPECT_EQ(HtmlColor(255), "#ff0000");
  // An index the palette does not have resolves to black.
  EXPECT_EQ(ResolveColor(SystemColor(200)), 0);
}

TEST(UserControlSite, EventsAndChangesReachTheHost) {
  UserControl uc("Ctl");
  EXPECT_TRUE(uc.Ambient().UserMode);
  std::vector<Variant> none;
  uc.RaiseEvent("Nobody", none);  // no site: dropped
  uc.PropertyChanged("X");

  std::vector<std::string> seen;
  ControlSite site;
  site.user_mode = false;
  site.property_changed = [&](std::string_view p) { seen.push_back("changed " + std::string(p)); };
  site.event = [&](std::string_view e, std::span<Variant> args) {
    seen.push_back("event " + std::string(e) + " " + std::to_string(args.size()));
    // The span refers to the caller's own variants, so the 9 written here is what `args[0]` holds
    // after RaiseEvent returns.
    if (!args.empty()) args[0] = std::int16_t{9};  // by reference
  };
  uc.SetSite(site);
  EXPECT_FALSE(uc.Ambient().UserMode);
  std::vector<Variant> args{std::int16_t{1}};
  uc.PropertyChanged("THeight");
  uc.RaiseEvent("CatDblClick", args);
  // Nothing from before SetSite appears: those calls were dropped, not queued.
  EXPECT_EQ(seen, (std::vector<std::string>{"changed THeight", "event CatDblClick 1"}));
  EXPECT_EQ(args[0], Variant(std::int16_t{9}));
}

}  // namespace
}  // namespace zv::forms
