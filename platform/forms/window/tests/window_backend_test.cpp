// The window backend on a real X server: text boxes show CR LF as line breaks and the
// scroll bars they ask for whatever their text, the user's clicks and typing reach the
// controls, and a message box is a modal window that the keyboard closes.
#include "platform/forms/window/window_backend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <future>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/forms/window/form.h"
#include "platform/forms/window/msgbox.h"
#include "platform/forms/window/testing/xserver.h"

namespace zv::forms {
namespace {

namespace xt = windowtest;

TEST(DisplayLineEnds, EveryLineEndIsOneBreak) {
  EXPECT_EQ(WindowBackend::DisplayLineEnds("a\r\nb\rc\nd\r\n\r\n"), "a\nb\nc\nd\n\n");
  EXPECT_EQ(WindowBackend::DisplayLineEnds(""), "");
}

class WindowBackendTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_FALSE(xt::EnsureDisplay().empty()) << "no X server"; }

  // Handles events until `done` or a deadline passes.
  template <class F>
  bool PumpUntil(WindowBackend& backend, F done, double seconds = 20) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      backend.Poll(0.02);
    }
    return true;
  }

  // The id of the window of a shown form, looked for while the backend keeps the
  // window answering.
  std::optional<std::string> FindShown(WindowBackend& backend, const std::string& caption) {
    auto found = std::async(std::launch::async, [caption] { return xt::FindWindow(caption, 20); });
    if (!PumpUntil(backend, [&] {
          return found.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        })) {
      return std::nullopt;
    }
    return found.get();
  }

  // Takes screenshots into `png` while the windows run, until `shows(png)` or a deadline
  // passes; answers whether the screen showed it.
  template <class F>
  bool ScreenshotUntil(WindowBackend& backend, const std::string& png, F shows,
                       double seconds = 10) {
    return PumpUntil(
        backend, [&] { return xt::Screenshot(png) && shows(png); }, seconds);
  }
};

// Where a control is on the screen, in pixels, in a window at `window`.
xt::Geometry OnScreen(const xt::Geometry& window, const Control& c) {
  const auto px = [](float twips) { return static_cast<int>(std::lround(twips / 15)); };
  return {window.x + px(c.Left()), window.y + px(c.Top()), px(c.Width()), px(c.Height())};
}

// The inside of a text box's widget, within its frame and beside its scroll bars' places.
xt::Geometry TextArea(const xt::Geometry& box) {
  return {box.x + 4, box.y + 4, box.width - 8 - 16, box.height - 8 - 16};
}

TEST_F(WindowBackendTest, TextBoxShowsLineBreaksNeverACarriageReturn) {
  WindowBackend backend;
  Form form("frmText");
  auto& box = form.Add<TextBox>("Text1");
  box.Move(120, 120, 3000, 1500);
  box.SetMultiLine(true);
  box.SetScrollBars(vbBoth);
  form.SetBackend(&backend);
  form.Show();
  box.SetText("one\r\n");
  box.AppendText("two\r\nthree\r");  // appended as the system does, one piece at a time
  box.AppendText("\nfour");
  EXPECT_EQ(backend.ShownText(box), "one\ntwo\nthree\nfour");
  box.SetText("x\r\ny");
  EXPECT_EQ(backend.ShownText(box), "x\ny");
  EXPECT_EQ(box.GetText(), "x\r\ny");
}

// A multi-line box shows the scroll bars it asks for from the start, before its text
// needs them, and keeps them while its text comes and goes; a box that asks for none,
// and a one-line box, shows none; a box that no longer asks for them shows none.
TEST_F(WindowBackendTest, TextBoxShowsTheScrollBarsItAsksForWhateverItsText) {
  struct Case {
    bool multi_line;
    int bars;
    bool vertical, horizontal;  // what the box shows
  };
  const Case cases[] = {
      {true, vbSBNone, false, false},    {true, vbVertical, true, false},
      {true, vbHorizontal, false, true}, {true, vbBoth, true, true},
      {false, vbBoth, false, false},
  };
  WindowBackend backend;
  Form form("frmBars");
  form.SetCaption("Scroll Bars Test");
  form.SetClientSize(150 + 1650 * static_cast<float>(std::size(cases)), 1500);
  std::vector<TextBox*> boxes;
  for (const Case& c : cases) {
    auto& box = form.Add<TextBox>("Text" + std::to_string(boxes.size() + 1));
    box.Move(150 + 1650 * static_cast<float>(boxes.size()), 150, 1500, 1200);
    box.SetMultiLine(c.multi_line);
    box.SetScrollBars(c.bars);
    boxes.push_back(&box);
  }
  form.SetBackend(&backend);
  form.Show();
  const auto id = FindShown(backend, "Scroll Bars Test");
  ASSERT_TRUE(id);
  const auto window = xt::WindowGeometry(*id);
  ASSERT_TRUE(window);
  const std::string dir = xt::MakeTempDir("window-bars");
  ASSERT_FALSE(dir.empty());
  const std::string png = dir + "/bars.png", empty = dir + "/empty.png";

  std::string overflowing;
  for (int i = 1; i <= 30; ++i) {
    overflowing += "a line too wide for the box, number " + std::to_string(i) + "\r\n";
  }
  struct Phase {
    const char* when;
    std::function<void(TextBox&)> change;
    bool with_text;      // each box shows text
    bool asked_only;     // only the bars asked for matter (the text's own may show too)
    bool none_asked;     // no box asks for bars any more
    bool bars_as_empty;  // the bars look as they did while the boxes were empty
  };
  const Phase phases[] = {
      {"empty, as first shown", [](TextBox&) {}, false, false, false, false},
      {"a line that fits (no line end)", [](TextBox& b) { b.SetText("a few words"); }, true, false,
       false, true},
      {"overflowing text", [&](TextBox& b) { b.SetText(overflowing); }, true, true, false, false},
      {"the text gone again", [](TextBox& b) { b.SetText(""); }, false, false, false, true},
      {"no bars asked for any more", [](TextBox& b) { b.SetScrollBars(vbSBNone); }, false, false,
       true, false},
  };
  for (const Phase& phase : phases) {
    for (TextBox* box : boxes) phase.change(*box);
    // What a screenshot shows wrong of the boxes in this phase; "" when nothing.
    const auto wrong = [&](const std::string& shot) {
      std::string out;
      for (std::size_t i = 0; i < boxes.size(); ++i) {
        const xt::Geometry g = OnScreen(*window, *boxes[i]);
        const xt::ScrollBars shown = xt::ScrollBarsShown(shot, g);
        const bool vertical = cases[i].vertical && !phase.none_asked;
        const bool horizontal = cases[i].horizontal && !phase.none_asked;
        const std::string name = " " + boxes[i]->Name() + ":";
        if ((xt::DistinctColours(shot, TextArea(g)) > 1) != phase.with_text) {
          out += name + (phase.with_text ? " no text;" : " text;");
        }
        if (shown.vertical != vertical && (vertical || !phase.asked_only)) {
          out += name + (vertical ? " no vertical bar;" : " a vertical bar;");
        }
        if (shown.horizontal != horizontal && (horizontal || !phase.asked_only)) {
          out += name + (horizontal ? " no horizontal bar;" : " a horizontal bar;");
        }
        const xt::BarStrips strips = xt::ScrollBarStrips(g);
        if (phase.bars_as_empty &&
            (xt::Differ(empty, shot, strips.right) || xt::Differ(empty, shot, strips.bottom))) {
          out += name + " bars unlike those of the empty box;";
        }
      }
      return out;
    };
    std::string last = "no screenshot";
    ScreenshotUntil(backend, png, [&](const std::string& shot) {
      last = wrong(shot);
      return last.empty();
    });
    EXPECT_EQ(last, "") << phase.when << "; see " << png;
    if (&phase == &phases[0]) std::filesystem::copy_file(png, empty);
  }

  if (!HasFailure()) std::filesystem::remove_all(dir);
}

// The text of a box beside a bar that is kept for it is laid out beside the bar: a
// line a little narrower than the box, but wider than the room the bar leaves, wraps.
TEST_F(WindowBackendTest, TextIsLaidOutBesideAKeptScrollBar) {
  WindowBackend backend;
  Form form("frmBeside");
  form.SetCaption("Beside Test");
  form.SetClientSize(3000, 1500);
  auto& box = form.Add<TextBox>("Text1");
  box.Move(150, 150, 1500, 900);
  box.SetMultiLine(true);
  box.SetScrollBars(vbVertical);
  // 100 pixels wide: within its frame (2) and margins (3) the text has 90, and 74 beside
  // the bar (16).
  const auto width = [&](const std::string& text) {
    return backend.MeasureText(box.GetFont(), text).width / 15;
  };
  std::string line = "i";
  while (width(line) <= 74 + 4) line += " i";
  ASSERT_LT(width(line), 90 - 4) << "the font's words are too wide for this box";
  box.SetText(line);
  form.SetBackend(&backend);
  form.Show();
  const auto id = FindShown(backend, "Beside Test");
  ASSERT_TRUE(id);
  const auto window = xt::WindowGeometry(*id);
  ASSERT_TRUE(window);
  const std::string dir = xt::MakeTempDir("window-beside");
  ASSERT_FALSE(dir.empty());
  const std::string png = dir + "/beside.png";

  const xt::Geometry g = OnScreen(*window, box);
  const int line_height =
      static_cast<int>(std::lround(backend.MeasureText(box.GetFont(), "i").height / 15));
  const xt::Geometry first{g.x + 5, g.y + 3, 74, line_height};
  const xt::Geometry second{g.x + 5, g.y + 3 + line_height, 74, line_height};
  EXPECT_TRUE(ScreenshotUntil(backend, png,
                              [&](const std::string& shot) {
                                return xt::DistinctColours(shot, first) > 1 &&
                                       xt::DistinctColours(shot, second) > 1;
                              }))
      << "the line did not wrap beside the bar; see " << png;
  EXPECT_TRUE(xt::ScrollBarsShown(png, g).vertical) << png;

  if (!HasFailure()) std::filesystem::remove_all(dir);
}

// A kept bar scrolls the text that overflows it: the vertical bar's slider dragged
// down a box of many lines; beside a long line, the horizontal bar's right arrow
// clicked, and its slider dragged to the end, where the line's last letter shows
// beside the vertical bar, kept while the line's few lines need none.
TEST_F(WindowBackendTest, AKeptScrollBarScrollsTheTextThatOverflowsIt) {
  WindowBackend backend;
  Form form("frmScroll");
  form.SetCaption("Scroll Test");
  form.SetClientSize(5400, 1500);
  std::string lines;
  for (int i = 1; i <= 40; ++i) lines += "line " + std::to_string(i) + "\r\n";
  const std::string wide_line =
      "a line much wider than its box, then a gap before its end:" + std::string(16, ' ') +
      "X\r\nshort";
  const struct {
    int bars;
    const std::string& text;
  } boxes[] = {{vbVertical, lines}, {vbBoth, wide_line}, {vbBoth, wide_line}};
  std::vector<TextBox*> shown;
  for (const auto& b : boxes) {
    auto& box = form.Add<TextBox>("Text" + std::to_string(shown.size() + 1));
    box.Move(150 + 1800 * static_cast<float>(shown.size()), 150, 1500, 1200);
    box.SetMultiLine(true);
    box.SetScrollBars(b.bars);
    box.SetText(b.text);
    shown.push_back(&box);
  }
  form.SetBackend(&backend);
  form.Show();
  const auto id = FindShown(backend, "Scroll Test");
  ASSERT_TRUE(id);
  const auto window = xt::WindowGeometry(*id);
  ASSERT_TRUE(window);
  const std::string dir = xt::MakeTempDir("window-scroll");
  ASSERT_FALSE(dir.empty());
  const int line_height =
      static_cast<int>(std::lround(backend.MeasureText(shown[0]->GetFont(), "X").height / 15));

  // The boxes are 100 x 80 pixels at (10, 10), (130, 10) and (250, 10) in the window,
  // within a frame of 2, with bars of 16 and margins of 3 around the text.
  const auto drag = [&](int x0, int y0, int x1, int y1) {
    const auto at = [&](int x, int y) {
      return std::vector<std::string>{"mousemove",       "--window", *id,  std::to_string(x),
                                      std::to_string(y), "sleep",    "0.2"};
    };
    std::vector<std::string> input = at(x0, y0);
    input.insert(input.end(), {"mousedown", "1", "sleep", "0.2"});
    for (const auto& step : {at((x0 + x1) / 2, (y0 + y1) / 2), at(x1, y1)}) {
      input.insert(input.end(), step.begin(), step.end());
    }
    input.insert(input.end(), {"mouseup", "1"});
    return input;
  };
  struct Case {
    const char* what;
    TextBox* box;
    std::vector<std::string> input;  // xdotool's commands
    bool to_the_end;                 // the line's last letter shows beside the bar
  };
  const Case cases[] = {
      {"the vertical slider dragged down", shown[0], drag(100, 30, 100, 70), false},
      {"the right arrow clicked",
       shown[1],
       {"mousemove", "--window", *id, "204", "80", "click", "1"},
       false},
      {"the horizontal slider dragged to the end", shown[2], drag(272, 80, 340, 80), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const xt::Geometry g = OnScreen(*window, *c.box);
    // The text, the place of the insertion cursor at its left edge left out.
    const xt::Geometry text{g.x + 10, g.y + 4, g.width - 14 - 16, g.height - 8 - 16};
    // The end of the first line's room, beside the vertical bar.
    const xt::Geometry end{g.x + 2 + 96 - 16 - 3 - 7, g.y + 3, 7, line_height};
    const std::string before = dir + "/before-" + c.box->Name() + ".png";
    const std::string after = dir + "/after-" + c.box->Name() + ".png";
    ASSERT_TRUE(ScreenshotUntil(
        backend, before,
        [&](const std::string& shot) { return xt::DistinctColours(shot, text) > 1; }))
        << "no text; see " << before;
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), c.input.begin(), c.input.end());
    auto input = std::async(std::launch::async, [argv] { return xt::Run(argv) == 0; });
    ASSERT_TRUE(PumpUntil(backend, [&] {
      return input.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    EXPECT_TRUE(input.get());
    EXPECT_TRUE(ScreenshotUntil(backend, after,
                                [&](const std::string& shot) {
                                  return xt::Differ(before, shot, text) &&
                                         (!c.to_the_end || xt::DistinctColours(shot, end) > 1);
                                }))
        << (c.to_the_end ? "the end of the line did not show" : "the text did not scroll")
        << "; see " << before << " and " << after;
  }

  if (!HasFailure()) std::filesystem::remove_all(dir);
}

TEST_F(WindowBackendTest, ClicksAndTypingReachTheControls) {
  WindowBackend backend;
  Form form("frmInput");
  form.SetCaption("Input Test");
  form.SetClientSize(4500, 3000);
  auto& box = form.Add<TextBox>("Text1");
  box.Move(150, 150, 3000, 900);
  box.SetMultiLine(true);
  auto& button = form.Add<CommandButton>("Command1");
  button.Move(150, 1500, 1500, 495);
  button.SetCaption("Press");
  int clicks = 0;
  button.on_click = [&](Control&) { ++clicks; };
  form.SetBackend(&backend);
  form.Show();

  const auto id = FindShown(backend, "Input Test");
  ASSERT_TRUE(id);

  // xdotool runs beside the event loop, which must keep running to answer it.
  auto input = std::async(std::launch::async, [id = *id] {
    return xt::Run({"xdotool", "mousemove", "--window", id, "60", "116", "click", "1"}) == 0 &&
           xt::Run({"xdotool", "mousemove", "--window", id, "40", "25", "click", "1"}) == 0 &&
           xt::Run({"xdotool", "type", "--delay", "20", "hi"}) == 0 &&
           xt::Run({"xdotool", "key", "Return"}) == 0 &&
           xt::Run({"xdotool", "type", "--delay", "20", "yo"}) == 0;
  });
  ASSERT_TRUE(PumpUntil(backend, [&] { return box.GetText() == "hi\r\nyo" && clicks == 1; }))
      << "clicks " << clicks << ", text \"" << box.GetText() << "\"";
  EXPECT_TRUE(input.get());
  EXPECT_EQ(backend.ShownText(box), "hi\nyo");
}

// The box is closed from the keyboard by a helper thread while the test thread waits in
// the modal loop, as a user would close it.
TEST_F(WindowBackendTest, MessageBoxIsModalAndClosedFromTheKeyboard) {
  struct Case {
    int code;
    const char* key;
    int expected;
  };
  const Case cases[] = {
      {vbOKOnly, "Return", vbOK},
      {vbOKOnly, "Escape", vbOK},
      {vbOKOnly, "space", vbOK},
      {vbOKOnly | vbInformation, "click", vbOK},
      {vbOKCancel | vbQuestion, "Escape", vbCancel},
      {vbYesNo | vbDefaultButton2, "Return", vbNo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " " + c.key);
    auto closer = std::async(std::launch::async, [&] {
      const auto id = xt::FindWindow("Modal Test", 20);
      if (!id || xt::Run({"xdotool", "windowfocus", "--sync", *id}) != 0) return false;
      if (std::string(c.key) != "click") return xt::Run({"xdotool", "key", c.key}) == 0;
      // The one button sits in the middle of the bottom row.
      const auto g = xt::WindowGeometry(*id);
      return g && xt::Run({"xdotool", "mousemove", "--window", *id, std::to_string(g->width / 2),
                           std::to_string(g->height - 26), "click", "1"}) == 0;
    });
    EXPECT_EQ(App("Modal Test").MsgBox("Close me", c.code), c.expected);
    EXPECT_TRUE(closer.get());
  }
}

}  // namespace
}  // namespace zv::forms
