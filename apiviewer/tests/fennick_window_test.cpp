// The real program in a real window: fennick under an X server, "Load" clicked with
// the mouse, and screenshots that show both boxes with their frames and scroll bars
// from the start, text in both after Load, and both boxes whole after the focus moves
// between them; the form in a window of this process, the program's box for a FIFO
// where its data file should be, and the program started without a display.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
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

// The whole of a box (both stand at the same height), in screen pixels.
xt::Geometry Box(const xt::Geometry& window, int left, int width) {
  return {window.x + left / 15, window.y + 720 / 15, width / 15, 1335 / 15};
}

// Whether a box shows its frame in a screenshot: the strip across its top edge holds
// the frame's colours beside the form's. A box drawn without it (or not drawn yet)
// shows one colour there.
bool FrameShown(const std::string& png, const xt::Geometry& box) {
  return xt::DistinctColours(png, {box.x + 8, box.y - 1, box.width - 40, 4}) >= 2;
}

// What a screenshot shows wrong of a box: "" when it shows its frame and exactly the
// scroll bars `bars` names (vbVertical, vbBoth), whatever its text.
std::string FrameAndScrollBars(const std::string& png, const xt::Geometry& window, int left,
                               int width, int bars) {
  const xt::Geometry box = Box(window, left, width);
  std::string wrong;
  if (!FrameShown(png, box)) wrong += " no frame;";
  const xt::ScrollBars shown = xt::ScrollBarsShown(png, box);
  if (shown.vertical != ((bars & zv::forms::vbVertical) != 0)) {
    wrong += shown.vertical ? " a vertical bar;" : " no vertical bar;";
  }
  if (shown.horizontal != ((bars & zv::forms::vbHorizontal) != 0)) {
    wrong += shown.horizontal ? " a horizontal bar;" : " no horizontal bar;";
  }
  return wrong;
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

  // The form as first drawn (both frames show): both boxes empty, each with the
  // scroll bars it asks for although nothing overflows yet.
  const std::string before = dir + "/before.png";
  const auto drawn_by = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  bool drawn = false;
  while (!drawn && std::chrono::steady_clock::now() < drawn_by) {
    ASSERT_TRUE(xt::Screenshot(before));
    drawn =
        FrameShown(before, Box(*window, 120, 1575)) && FrameShown(before, Box(*window, 1800, 2775));
    if (!drawn) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(drawn) << "the form was not drawn; see " << before;
  EXPECT_EQ(xt::DistinctColours(before, names), 1) << "the names box is not empty at the start";
  EXPECT_EQ(xt::DistinctColours(before, texts), 1) << "the texts box is not empty at the start";
  EXPECT_EQ(FrameAndScrollBars(before, *window, 120, 1575, zv::forms::vbVertical), "")
      << "the names box before Load; see " << before;
  EXPECT_EQ(FrameAndScrollBars(before, *window, 1800, 2775, zv::forms::vbBoth), "")
      << "the texts box before Load; see " << before;
  if (const char* keep = std::getenv("ZV_SCREENSHOT_DIR")) {
    fs::copy_file(before, fs::path(keep) / "fennick-before-load.png",
                  fs::copy_options::overwrite_existing);
  }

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
    typed = xt::Differ(loaded, after, texts);
  }
  ASSERT_TRUE(typed) << "the key typed into the right box did not show; see " << after;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // any redraw that follows
  ASSERT_TRUE(xt::Screenshot(after));
  using zv::forms::vbBoth;
  using zv::forms::vbVertical;
  EXPECT_EQ(FrameAndScrollBars(loaded, *window, 120, 1575, vbVertical), "")
      << "before, see " << loaded;
  EXPECT_EQ(FrameAndScrollBars(loaded, *window, 1800, 2775, vbBoth), "")
      << "before, see " << loaded;
  EXPECT_EQ(FrameAndScrollBars(after, *window, 120, 1575, vbVertical), "")
      << "the left box lost some; see " << after;
  EXPECT_EQ(FrameAndScrollBars(after, *window, 1800, 2775, vbBoth), "")
      << "the right box lost some; see " << after;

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

// The program installed with a FIFO for its data file: Load answers at once with the
// message box that names it, rather than freezing the window while it waits for a
// writer that never comes.
TEST(FennickWindow, AFifoForTheListIsRefusedWithABox) {
  ASSERT_FALSE(xt::EnsureDisplay().empty()) << "no X server (install xvfb)";
  const fs::path dir = xt::MakeTempDir("fennick-fifo");
  ASSERT_FALSE(dir.empty());
  const fs::path data = dir / "bin" / FENNICK_INSTALLED_DATA_DIR;
  fs::create_directories(dir / "bin");
  fs::create_directories(data);
  fs::copy_file(FENNICK_EXE, dir / "bin/fennick");
  ASSERT_EQ(::mkfifo((data / "winapi.dat").c_str(), 0600), 0);

  {
    xt::Child program({(dir / "bin/fennick").string()});
    ASSERT_TRUE(program.started());
    const auto id = xt::FindWindow("Form1", 30);
    ASSERT_TRUE(id) << "the window \"Form1\" did not appear";
    // A click that reaches a window not yet taking input is lost on a busy machine, so
    // an unanswered click is repeated now and then.
    const int x = (3120 + 1095 / 2) / 15, y = (2520 + 495 / 2) / 15;
    std::optional<std::string> box;
    for (int tries = 0; !box && tries < 6; ++tries) {
      ASSERT_EQ(xt::Run({"xdotool", "mousemove", "--window", *id, std::to_string(x),
                         std::to_string(y), "click", "1"}),
                0);
      box = xt::FindWindow("Fennick", 5);
    }
    EXPECT_TRUE(box) << "no message box: the window waits on the FIFO";
    EXPECT_FALSE(program.Wait(0)) << "the program ended";
  }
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
