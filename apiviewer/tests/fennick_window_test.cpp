// The real program in a real window: fennick under an X server, "Load" clicked with
// the mouse, and screenshots that show text in both boxes and both boxes whole after
// the focus moves between them; the form in a window of this process, and the
// program started without a display.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "apiviewer/api_file.h"
#include "apiviewer/frm_main.h"
#include "platform/forms/window/testing/xserver.h"
#include "platform/forms/window/window_backend.h"

namespace fennick {
namespace {

namespace fs = std::filesystem;
namespace xt = zv::forms::windowtest;

// The inside of a box (its border and scroll bars left out), in screen pixels, from
// its position and size in twips.
xt::Geometry Inside(const xt::Geometry& window, int left, int top, int width) {
  return {window.x + left / 15 + 4, window.y + top / 15 + 4, width / 15 - 8 - 16,
          1335 / 15 - 8 - 16};
}

TEST(FennickWindow, LoadShowsTheListInBothBoxes) {
  ASSERT_FALSE(xt::EnsureDisplay().empty()) << "no X server (install xvfb)";
  const std::string dir = xt::MakeTempDir("fennick-window");
  ASSERT_FALSE(dir.empty());

  xt::Child program({FENNICK_EXE});
  ASSERT_TRUE(program.started());
  const auto id = xt::FindWindow("Form1", 30);
  ASSERT_TRUE(id) << "the window \"Form1\" did not appear; the program "
                  << (program.Wait(0) ? "ended with " + std::to_string(*program.Wait(0))
                                      : std::string("still runs"));
  const auto window = xt::WindowGeometry(*id);
  ASSERT_TRUE(window);
  EXPECT_EQ(window->width, 4680 / 15);
  EXPECT_EQ(window->height, 3195 / 15);

  const xt::Geometry names = Inside(*window, 120, 720, 1575);
  const xt::Geometry texts = Inside(*window, 1800, 720, 2775);
  const std::string before = dir + "/before.png";
  ASSERT_TRUE(xt::Screenshot(before));
  EXPECT_EQ(xt::DistinctColours(before, names), 1) << "the names box is not empty at the start";
  EXPECT_EQ(xt::DistinctColours(before, texts), 1) << "the texts box is not empty at the start";

  // The middle of "Load".
  const int x = (3120 + 1095 / 2) / 15, y = (2520 + 495 / 2) / 15;
  auto click = [&] {
    return xt::Run({"xdotool", "mousemove", "--window", *id, std::to_string(x), std::to_string(y),
                    "click", "1"});
  };
  ASSERT_EQ(click(), 0);

  // The list appears once the program has drawn it; wait for it, with a deadline.
  // A click that reaches a window whose program is not yet taking input is lost
  // on a busy machine, so an unanswered click is repeated now and then (a
  // second load only appends the list again).
  const std::string after = dir + "/after.png";
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + std::chrono::seconds(30);
  auto next_click = start + std::chrono::seconds(5);
  bool shown = false;
  while (!shown && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (std::chrono::steady_clock::now() >= next_click) {
      ASSERT_EQ(click(), 0);
      next_click += std::chrono::seconds(5);
    }
    ASSERT_TRUE(xt::Screenshot(after));
    shown = xt::DistinctColours(after, names) > 2 && xt::DistinctColours(after, texts) > 2;
  }
  EXPECT_TRUE(shown) << "no text in the boxes; see " << after;
  EXPECT_FALSE(program.Wait(0)) << "the program ended";

  if (const char* keep = std::getenv("ZV_SCREENSHOT_DIR")) {
    fs::copy_file(after, fs::path(keep) / "fennick-loaded.png",
                  fs::copy_options::overwrite_existing);
  }
  fs::remove_all(dir);
}

// Whether a box shows its frame and its vertical scroll bar in a screenshot: the
// strip across its top edge holds the frame's colours beside the form's, and the
// scroll bar's column holds its arrows and slider. A box drawn without them
// shows the form's colour alone there.
std::string FrameAndScrollBar(const std::string& png, const xt::Geometry& window, int left,
                              int width, bool horizontal_bar) {
  const int x = window.x + left / 15, y = window.y + 720 / 15;
  const int w = width / 15, h = 1335 / 15;
  const xt::Geometry top_edge{x + 8, y - 1, w - 40, 4};
  const xt::Geometry bar{x + w - 2 - 16, y + 2, 16, h - 4 - (horizontal_bar ? 16 : 0)};
  std::string missing;
  if (xt::DistinctColours(png, top_edge) < 2) missing += " frame";
  if (xt::DistinctColours(png, bar) < 3) missing += " scroll bar";
  return missing;
}

// Whether two screenshots differ inside an area.
bool Differ(const std::string& a, const std::string& b, const xt::Geometry& area,
            const std::string& dir) {
  const std::string crop = std::to_string(area.width) + "x" + std::to_string(area.height) + "+" +
                           std::to_string(area.x) + "+" + std::to_string(area.y);
  const std::string ca = dir + "/a-crop.png", cb = dir + "/b-crop.png";
  if (xt::Run({"convert", a, "-crop", crop, "+repage", ca}) != 0 ||
      xt::Run({"convert", b, "-crop", crop, "+repage", cb}) != 0)
    return false;
  return xt::Run({"compare", "-metric", "AE", ca, cb, "null:"}) == 1;  // 1: the images differ
}

TEST(FennickWindow, BothBoxesKeepTheirFramesWhenTheFocusMoves) {
  ASSERT_FALSE(xt::EnsureDisplay().empty()) << "no X server (install xvfb)";
  const std::string dir = xt::MakeTempDir("fennick-focus");
  ASSERT_FALSE(dir.empty());
  xt::Child program({FENNICK_EXE});
  ASSERT_TRUE(program.started());
  const auto id = xt::FindWindow("Form1", 30);
  ASSERT_TRUE(id) << "the window \"Form1\" did not appear";
  const auto window = xt::WindowGeometry(*id);
  ASSERT_TRUE(window);
  auto click = [&](int x, int y) {
    return xt::Run({"xdotool", "mousemove", "--window", *id, std::to_string(x), std::to_string(y),
                    "click", "1"});
  };
  const xt::Geometry names = Inside(*window, 120, 720, 1575);
  const xt::Geometry texts = Inside(*window, 1800, 720, 2775);

  // The list in both boxes first (an unanswered click is repeated, as above).
  const std::string loaded = dir + "/loaded.png";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  bool shown = false;
  for (int tries = 0; !shown && std::chrono::steady_clock::now() < deadline; ++tries) {
    if (tries % 50 == 0) {
      ASSERT_EQ(click((3120 + 1095 / 2) / 15, (2520 + 495 / 2) / 15), 0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(xt::Screenshot(loaded));
    shown = xt::DistinctColours(loaded, names) > 2 && xt::DistinctColours(loaded, texts) > 2;
  }
  ASSERT_TRUE(shown) << "no text in the boxes; see " << loaded;

  // The focus into the left box, then into the right one, where a key is typed:
  // once the key shows, the program has handled the clicks before it.
  ASSERT_EQ(click(names.x - window->x + 10, names.y - window->y + 5), 0);
  ASSERT_EQ(click(texts.x - window->x + 10, texts.y - window->y + 5), 0);
  ASSERT_EQ(xt::Run({"xdotool", "type", "--window", *id, "#"}), 0);
  const std::string after = dir + "/after.png";
  bool typed = false;
  while (!typed && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(xt::Screenshot(after));
    typed = Differ(loaded, after, texts, dir);
  }
  ASSERT_TRUE(typed) << "the key typed into the right box did not show; see " << after;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // any redraw that follows
  ASSERT_TRUE(xt::Screenshot(after));
  EXPECT_EQ(FrameAndScrollBar(loaded, *window, 120, 1575, false), "") << "before, see " << loaded;
  EXPECT_EQ(FrameAndScrollBar(loaded, *window, 1800, 2775, true), "") << "before, see " << loaded;
  EXPECT_EQ(FrameAndScrollBar(after, *window, 120, 1575, false), "")
      << "the left box lost it; see " << after;
  EXPECT_EQ(FrameAndScrollBar(after, *window, 1800, 2775, true), "")
      << "the right box lost it; see " << after;

  if (const char* keep = std::getenv("ZV_SCREENSHOT_DIR")) {
    fs::copy_file(after, fs::path(keep) / "fennick-focus-moved.png",
                  fs::copy_options::overwrite_existing);
  }
  fs::remove_all(dir);
}

// The boxes as the window shows them: a line end inside a record does not
// break a shown line, so both boxes show one line per record.
TEST(FennickWindow, ShownLinesStayParallel) {
  ASSERT_FALSE(xt::EnsureDisplay().empty()) << "no X server (install xvfb)";
  const std::string dir = xt::MakeTempDir("fennick-lines");
  ASSERT_FALSE(dir.empty());
  {
    std::string bytes;
    for (int i = 0; i < kRecordCount; ++i) {
      const RecordBytes r = i % 3 == 0   ? EncodeApiRecord("a\rb", "c\nd\r\ne")
                            : i % 3 == 1 ? EncodeApiRecord("\n", "")
                                         : EncodeApiRecord("F", "T");
      bytes.append(reinterpret_cast<const char*>(r.data()), r.size());
    }
    std::ofstream(fs::path(dir) / "winapi.dat", std::ios::binary) << bytes;
  }
  zv::forms::WindowBackend backend;
  frmMain form(dir);
  form.SetBackend(&backend);
  form.Show();
  form.cmdLoad_Click();
  backend.Poll(0.1);
  const std::string names = backend.ShownText(form.txtFunctionName);
  const std::string texts = backend.ShownText(form.txtApiList);
  EXPECT_EQ(std::count(names.begin(), names.end(), '\n'), kRecordCount);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), '\n'), kRecordCount);
  form.Unload();
  fs::remove_all(dir);
}

// Started where there is no display, the program says so and fails.
TEST(FennickWindow, WithoutADisplayTheProgramFails) {
  const std::string dir = xt::MakeTempDir("fennick-nodisplay");
  ASSERT_FALSE(dir.empty());
  const std::string err = dir + "/stderr.txt";
  const int status =
      std::system(("env -u DISPLAY '" + std::string(FENNICK_EXE) + "' 2>'" + err + "'").c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 0);
  std::ifstream in(err);
  const std::string message((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(message.find("fennick: No display"), std::string::npos) << message;
  fs::remove_all(dir);
}

}  // namespace
}  // namespace fennick
