// What window tests need around a real X server: a display (a private Xvfb started for
// the test process, or the one $DISPLAY names), programs run with it (xdotool for
// input, import for screenshots), and a look at the pixels of a screenshot.
//
// Every function is for tests; they run external programs and wait for them, always
// with a deadline, so a missing window fails a test instead of hanging it. Call them
// from one thread at a time, except Run and the Child members, which may run on a
// helper thread while the test thread shows a modal window.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace zv::forms::windowtest {

// The display to use: a private Xvfb on a free display, started once per process and
// stopped when the process ends (DISPLAY is set to it, so programs the test starts use
// it too), so that window tests running side by side never share windows or keys.
// Where no Xvfb can be started, the display $DISPLAY names. "" when there is neither.
std::string EnsureDisplay();

// Runs argv[0] (searched in PATH) with argv, waits for it and answers its exit status
// (-1 when it could not be started or died from a signal); its standard output goes
// into *out when given.
int Run(const std::vector<std::string>& argv, std::string* out = nullptr);

// A program running beside the test; killed when the object ends.
class Child {
 public:
  explicit Child(const std::vector<std::string>& argv);
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();
  bool started() const noexcept { return pid_ > 0; }
  // Waits until the program ends or `seconds` pass; its exit status, or nothing.
  std::optional<int> Wait(double seconds);

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// The id of the first window whose name is exactly `name`, waiting up to `seconds`.
std::optional<std::string> FindWindow(const std::string& name, double seconds);

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};
std::optional<Geometry> WindowGeometry(const std::string& id);

// A picture of the whole screen as a PNG file; false when it could not be taken.
bool Screenshot(const std::string& png_path);
// The number of distinct colours in a rectangle of a PNG (0 when it cannot be read).
int DistinctColours(const std::string& png_path, const Geometry& area);

// Whether two screenshots differ inside a rectangle (false when either cannot be read).
bool Differ(const std::string& png_a, const std::string& png_b, const Geometry& area);

// Where a text box's scroll bars go, from the box's outer rectangle in screen pixels and
// the widths of its frame and of its bars: the strips along its right and its bottom edge
// inside the frame, the corner between the two left out.
struct BarStrips {
  Geometry right, bottom;
};
BarStrips ScrollBarStrips(const Geometry& box, int frame = 2, int bar = 16);

// The scroll bars a text box shows in a screenshot. A bar's strip holds the bar's arrows
// and slider: three colours or more, and none of them `paper` ("#RRGGBB"), the box's own
// background, which fills that strip where the box has no bar there (and shows between
// the letters where text runs under it).
struct ScrollBars {
  bool vertical = false;
  bool horizontal = false;
};
ScrollBars ScrollBarsShown(const std::string& png_path, const Geometry& box, int frame = 2,
                           int bar = 16, const std::string& paper = "#FFFFFF");

// A fresh private folder under the temporary directory, for one test's files.
std::string MakeTempDir(const std::string& prefix);

}  // namespace zv::forms::windowtest
