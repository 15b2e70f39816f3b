#include "platform/forms/window/testing/xserver.h"

#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

// Fontconfig keeps its font cache until the process ends and the toolkit never
// releases it; the leak checker of the sanitizer build must not count that against the
// window tests. (Linked into every test that uses a display.) The name is the hook the
// sanitizer runtime looks up, so it has to be the reserved one.
extern "C" const char* __lsan_default_suppressions() {  // NOLINT(bugprone-reserved-identifier)
  return "leak:libfontconfig.so\n";
}

namespace zv::forms::windowtest {
namespace {

using Clock = std::chrono::steady_clock;

std::vector<char*> Argv(const std::vector<std::string>& args) {
  std::vector<char*> out;
  out.reserve(args.size() + 1);
  for (const auto& a : args) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

// Starts argv with stdout into `out_fd` (or the test's own when -1).
pid_t Spawn(const std::vector<std::string>& args, int out_fd, int keep_fd = -1) {
  auto argv = Argv(args);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (out_fd >= 0) ::dup2(out_fd, STDOUT_FILENO);
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, STDIN_FILENO);
      ::dup2(null, STDERR_FILENO);
    }
    for (int fd = 3; fd < 256; ++fd) {
      if (fd != keep_fd) ::close(fd);
    }
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

int Status(int raw) {
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

std::string Crop(const Geometry& area) {
  return std::to_string(area.width) + "x" + std::to_string(area.height) + "+" +
         std::to_string(area.x) + "+" + std::to_string(area.y);
}

// The colours in a rectangle of a PNG, each as "#RRGGBB"; none when it cannot be read.
std::vector<std::string> Colours(const std::string& png_path, const Geometry& area) {
  std::string out;
  if (Run({"convert", png_path, "-crop", Crop(area), "+repage", "-depth", "8", "-format", "%c",
           "histogram:info:-"},
          &out) != 0) {
    return {};
  }
  // One line per colour: "  <count>: (<r>,<g>,<b>) #RRGGBB <name>".
  std::vector<std::string> colours;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    const auto hash = line.find('#');
    if (hash != std::string::npos && hash + 7 <= line.size())
      colours.push_back(line.substr(hash, 7));
  }
  return colours;
}

pid_t g_xvfb = -1;
void StopXvfb() {
  if (g_xvfb <= 0) return;
  ::kill(g_xvfb, SIGTERM);
  // A server that took the signal just before it went to sleep sleeps on
  // until its next timer, minutes away: after a moment it is killed.
  const auto deadline = Clock::now() + std::chrono::seconds(2);
  while (::waitpid(g_xvfb, nullptr, WNOHANG) == 0) {
    if (Clock::now() >= deadline) {
      ::kill(g_xvfb, SIGKILL);
      ::waitpid(g_xvfb, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  g_xvfb = -1;
}

std::string StartXvfb() {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  // -displayfd lets the server pick a free display and tell us which.
  // -noreset: a server resets when its last client goes, and a client that
  // connects meanwhile is refused. The tests' own short-lived clients (each
  // search for a window, each screenshot) would so make the program under test
  // fail to open its display now and then.
  g_xvfb = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-noreset", "-screen", "0",
                  "1024x768x24", "-nolisten", "tcp"},
                 -1, fds[1]);
  ::close(fds[1]);
  std::string number;
  char ch;
  while (::read(fds[0], &ch, 1) == 1 && ch != '\n') number.push_back(ch);
  ::close(fds[0]);
  if (g_xvfb <= 0 || number.empty()) {
    StopXvfb();
    g_xvfb = -1;
    return {};
  }
  std::atexit(StopXvfb);
  return ":" + number;
}

}  // namespace

std::string EnsureDisplay() {
  // A private server first: tests that run side by side must not see one another's
  // windows or receive one another's keys. The shared display is the fallback.
  static const std::string display = [] {
    std::string started = StartXvfb();
    if (!started.empty()) {
      ::setenv("DISPLAY", started.c_str(), 1);
      return started;
    }
    const char* set = std::getenv("DISPLAY");
    return std::string(set != nullptr ? set : "");
  }();
  return display;
}

int Run(const std::vector<std::string>& argv, std::string* out) {
  int fds[2] = {-1, -1};
  if (out != nullptr && ::pipe(fds) != 0) return -1;
  const pid_t pid = Spawn(argv, fds[1]);
  if (fds[1] >= 0) ::close(fds[1]);
  if (out != nullptr) {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out->append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
  }
  if (pid <= 0) return -1;
  int raw = 0;
  if (::waitpid(pid, &raw, 0) != pid) return -1;
  return Status(raw);
}

Child::Child(const std::vector<std::string>& argv) : pid_(Spawn(argv, -1)) {}

Child::~Child() {
  if (pid_ > 0 && !status_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

std::optional<int> Child::Wait(double seconds) {
  if (status_ || pid_ <= 0) return status_;
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  do {
    int raw = 0;
    if (::waitpid(pid_, &raw, WNOHANG) == pid_) return status_ = Status(raw);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (Clock::now() < deadline);
  return std::nullopt;
}

std::optional<std::string> FindWindow(const std::string& name, double seconds) {
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  do {
    std::string out;
    if (Run({"xdotool", "search", "--onlyvisible", "--name", "^" + name + "$"}, &out) == 0) {
      std::istringstream lines(out);
      std::string id;
      if (std::getline(lines, id) && !id.empty()) return id;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (Clock::now() < deadline);
  return std::nullopt;
}

std::optional<Geometry> WindowGeometry(const std::string& id) {
  std::string out;
  if (Run({"xdotool", "getwindowgeometry", "--shell", id}, &out) != 0) return std::nullopt;
  Geometry g;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const int value = std::atoi(line.c_str() + eq + 1);
    if (key == "X") g.x = value;
    if (key == "Y") g.y = value;
    if (key == "WIDTH") g.width = value;
    if (key == "HEIGHT") g.height = value;
  }
  return g;
}

bool Screenshot(const std::string& png_path) {
  return Run({"import", "-window", "root", png_path}) == 0 && std::filesystem::exists(png_path);
}

int DistinctColours(const std::string& png_path, const Geometry& area) {
  std::string out;
  if (Run({"convert", png_path, "-crop", Crop(area), "+repage", "-format", "%k", "info:"}, &out) !=
      0) {
    return 0;
  }
  return std::atoi(out.c_str());
}

bool Differ(const std::string& png_a, const std::string& png_b, const Geometry& area) {
  const std::string crop_a = png_a + ".crop-a.png", crop_b = png_b + ".crop-b.png";
  const bool cropped = Run({"convert", png_a, "-crop", Crop(area), "+repage", crop_a}) == 0 &&
                       Run({"convert", png_b, "-crop", Crop(area), "+repage", crop_b}) == 0;
  // compare answers 1 when the images differ, 0 when they are the same.
  const bool differ = cropped && Run({"compare", "-metric", "AE", crop_a, crop_b, "null:"}) == 1;
  std::error_code ec;
  std::filesystem::remove(crop_a, ec);
  std::filesystem::remove(crop_b, ec);
  return differ;
}

BarStrips ScrollBarStrips(const Geometry& box, int frame, int bar) {
  const int inner_w = box.width - 2 * frame, inner_h = box.height - 2 * frame;
  return {{box.x + frame + inner_w - bar, box.y + frame, bar, inner_h - bar},
          {box.x + frame, box.y + frame + inner_h - bar, inner_w - bar, bar}};
}

ScrollBars ScrollBarsShown(const std::string& png_path, const Geometry& box, int frame, int bar,
                           const std::string& paper) {
  const auto holds_bar = [&](const Geometry& strip) {
    const std::vector<std::string> colours = Colours(png_path, strip);
    return colours.size() >= 3 &&
           std::none_of(colours.begin(), colours.end(), [&](const std::string& c) {
             return strcasecmp(c.c_str(), paper.c_str()) == 0;
           });
  };
  const BarStrips strips = ScrollBarStrips(box, frame, bar);
  return {holds_bar(strips.right), holds_bar(strips.bottom)};
}

std::string MakeTempDir(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

}  // namespace zv::forms::windowtest
