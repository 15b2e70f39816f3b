// The real program in a real window: fennick under an X server, "Load" clicked with
// the mouse, and a screenshot that shows text in both boxes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/forms/window/testing/xserver.h"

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
  ASSERT_TRUE(id) << "the window \"Form1\" did not appear";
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

}  // namespace
}  // namespace fennick
