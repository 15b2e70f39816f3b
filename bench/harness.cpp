/*
 * Measures project code against raw code and prints the comparison as a Markdown table. A Side
 * takes a number of operations and returns a Sample: Timed runs them in this process, while
 * FreshProcess starts this program again for each one. Run chooses the paths, warms and calibrates
 * them, lets RunRepeat fill one Tally per path, and prints medians at the end. A process started
 * by FreshProcess must call ReportToParent and exit with 0, or the parent throws.
 */
#include "bench/harness.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <random>
#include <stdexcept>
#include <string>

// POSIX leaves it to the program to declare this variable; FreshProcess passes its entries on to
// the child.
extern char** environ;

namespace zv::bench {
namespace {

// Where a fresh process reports its peak resident size.
constexpr int kReportFd = 3;

double Now(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double Value(const Sample& s, Figure f) {
  switch (f) {
    case Figure::Wall:
      return s.wall;
    case Figure::Cpu:
      return s.cpu;
    case Figure::HeapPeak:
      return s.heap_peak;
    case Figure::RssPeak:
      return s.rss_peak;
  }
  return 0;
}

const char* FigureName(Figure f) {
  switch (f) {
    case Figure::Wall:
      return "wall";
    case Figure::Cpu:
      return "CPU";
    case Figure::HeapPeak:
      return "heap peak";
    case Figure::RssPeak:
      return "peak RSS";
  }
  return "";
}

bool IsBytes(Figure f) {
  return f == Figure::HeapPeak || f == Figure::RssPeak;
}

// Takes a copy, because it sorts and the caller's order should stay. {3, 1, 2} gives 2, {1, 2, 3,
// 10} gives 2.5, and an empty list gives 0.
double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Picks the largest unit that leaves at least 1 before it: 0.0025 becomes "2.5 ms". Zero falls
// through to "0 ns".
std::string Seconds(double s) {
  char buf[32];
  if (s >= 1) {
    std::snprintf(buf, sizeof buf, "%.3g s", s);
  } else if (s >= 1e-3) {
    std::snprintf(buf, sizeof buf, "%.3g ms", s * 1e3);
  } else if (s >= 1e-6) {
    std::snprintf(buf, sizeof buf, "%.3g µs", s * 1e6);
  } else {
    std::snprintf(buf, sizeof buf, "%.3g ns", s * 1e9);
  }
  return buf;
}

std::string Bytes(double b) {
  char buf[32];
  if (b >= 1024.0 * 1024.0) {
    std::snprintf(buf, sizeof buf, "%.1f MiB", b / (1024.0 * 1024.0));
  } else if (b >= 1024.0) {
    std::snprintf(buf, sizeof buf, "%.1f KiB", b / 1024.0);
  } else {
    std::snprintf(buf, sizeof buf, "%.0f B", b);
  }
  return buf;
}

std::string Amount(Figure f, double v) {
  return IsBytes(f) ? Bytes(v) : Seconds(v);
}

// Project over raw, so 1.50× means that the project's side took half as much again.
std::string Ratio(double r) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.2f×", r);
  return buf;
}

// What the repeats of one path gathered.
struct Tally {
  std::size_t ops = 1;
  std::map<Figure, std::vector<double>> ratios, project, raw;  // project/raw per operation
};

void RunRepeat(const Path& path, Tally& tally, int repeat) {
  const std::size_t n = tally.ops;
  // ABBA on even repeats, BAAB on odd ones.
  const bool project_first = repeat % 2 == 0;
  Sample a1, a2, b1, b2;
  // Mirrored order cancels a steady drift. If each batch runs one unit slower than the last, the
  // four carry 0, 1, 2 and 3 extra; the outer pair and the inner pair both add up to 3.
  if (project_first) {
    a1 = path.project(n);
    b1 = path.raw(n);
    b2 = path.raw(n);
    a2 = path.project(n);
  } else {
    b1 = path.raw(n);
    a1 = path.project(n);
    a2 = path.project(n);
    b2 = path.raw(n);
  }
  for (Figure f : path.figures) {
    const double a = Value(a1, f) + Value(a2, f);
    const double b = Value(b1, f) + Value(b2, f);
    // Times grow with the batch, so two batches of 8 operations divide by 16. Peaks do not add up
    // over operations and are only averaged over the two batches.
    const double per = IsBytes(f) ? 2.0 : 2.0 * static_cast<double>(n);
    tally.project[f].push_back(a / per);
    tally.raw[f].push_back(b / per);
    // A raw figure of zero gives a ratio of 0 instead of a division by zero.
    tally.ratios[f].push_back(b > 0 ? a / b : 0);
  }
}

// The profiled operations, out of line so that a profiler can count them alone:
//   valgrind --tool=callgrind --toggle-collect='*RunProfiled*' row_bench --only ... --profile N
[[gnu::noinline]] Sample RunProfiled(const Side& side, std::size_t ops) {
  return side(ops);
}

// Grows the batch until the slower side takes about the target time.
std::size_t Calibrate(const Path& path, double target) {
  std::size_t n = 1;
  for (;;) {
    const double t = std::max(path.project(n).wall, path.raw(n).wall);
    // Stops at a quarter of the target, where the time is long enough to scale from, or at about a
    // million operations. With a target of 0.1 s, 16 operations in 0.04 s give 16 * 0.1 / 0.04 =
    // 40.
    if (t >= target / 4 || n >= (std::size_t{1} << 20)) {
      // The clock saw no time pass, so there is nothing to scale by.
      if (t <= 0) return n;
      const double scaled = static_cast<double>(n) * target / t;
      // An operation slower than the target scales to less than one, and a batch needs at least
      // one.
      return std::max<std::size_t>(1, static_cast<std::size_t>(scaled));
    }
    n *= 4;
  }
}

}  // namespace

Side Timed(std::function<void(std::size_t)> run) {
  return [run = std::move(run)](std::size_t ops) {
    Sample s;
    // The wall clock is read outside the CPU clock on both ends. The CPU clock covers all threads
    // of the process, so CPU time can exceed wall time.
    const double wall0 = Now(CLOCK_MONOTONIC);
    const double cpu0 = Now(CLOCK_PROCESS_CPUTIME_ID);
    run(ops);
    s.cpu = Now(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    s.wall = Now(CLOCK_MONOTONIC) - wall0;
    return s;
  };
}

// Starts one child per operation, one after the other. Wall and CPU time add up over the children,
// while the two peaks keep the largest child's figure. A child that cannot start, fails or reports
// nothing ends the whole batch with an exception.
Side FreshProcess(std::vector<std::string> args, bool count_heap) {
  return [args = std::move(args), count_heap](std::size_t ops) {
    Sample total;
    const std::string self = SelfPath();
    for (std::size_t i = 0; i < ops; ++i) {
      std::vector<char*> argv;
      // These pointers borrow from self and args, which both outlive the spawn.
      argv.push_back(const_cast<char*>(self.c_str()));
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      std::vector<char*> envp;
      static char kCount[] = "ZV_BENCH_HEAP_COUNT=1";
      if (count_heap) envp.push_back(kCount);
      for (char** e = environ; *e; ++e) envp.push_back(*e);
      envp.push_back(nullptr);
      // The child writes its peaks to descriptor 3: the kernel's own figure for a
      // child started this way would count this process's pages too.
      int report[2];
      if (pipe(report) != 0) throw std::runtime_error("no pipe for a fresh process");
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      // In this order, whichever of the pipe's ends has the number 3 already.
      if (report[0] != kReportFd) posix_spawn_file_actions_addclose(&actions, report[0]);
      // If the read end is number 3, this replaces it. If the write end is number 3, it is in
      // place already, and closing it afterwards would leave the child nothing to report to.
      posix_spawn_file_actions_adddup2(&actions, report[1], kReportFd);
      if (report[1] != kReportFd) posix_spawn_file_actions_addclose(&actions, report[1]);
      const double wall0 = Now(CLOCK_MONOTONIC);
      pid_t pid = 0;
      const int spawned =
          posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), envp.data());
      posix_spawn_file_actions_destroy(&actions);
      // While the parent holds the write end too, the read loop below would never see the end of
      // the pipe.
      close(report[1]);
      if (spawned != 0) {
        close(report[0]);
        throw std::runtime_error("cannot start " + self);
      }
      // The loop reads at most 63 bytes of the zero-filled buffer, so the text stays terminated
      // for sscanf. A read may bring only part of the report, hence the loop until end of file.
      char text[64] = {};
      std::size_t got = 0;
      for (ssize_t n;
           got + 1 < sizeof text && (n = read(report[0], text + got, sizeof text - 1 - got)) > 0;)
        got += static_cast<std::size_t>(n);
      close(report[0]);
      int status = 0;
      rusage usage{};
      // wait4 reaps the child and gives the usage of this child alone. Wall time is taken after
      // it, so it covers the child from start to exit.
      if (wait4(pid, &status, 0, &usage) != pid) throw std::runtime_error("lost a child");
      total.wall += Now(CLOCK_MONOTONIC) - wall0;
      // A child ended by a signal has no exit code and shows as -1.
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("a fresh process failed (status " +
                                 std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) +
                                 "): " + args.front());
      total.cpu += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
      double rss_kib = 0, heap = 0;
      if (std::sscanf(text, "%lf %lf", &rss_kib, &heap) != 2)
        throw std::runtime_error("a fresh process reported nothing: " + args.front());
      total.rss_peak = std::max(total.rss_peak, rss_kib * 1024.0);
      total.heap_peak = std::max(total.heap_peak, heap);
    }
    return total;
  };
}

// Writes the line that FreshProcess parses: peak resident size in KiB, a space, heap peak in
// bytes. Descriptor 3 must be the parent's pipe. If the status file cannot be opened nothing is
// written, and the parent then throws.
void ReportToParent(std::int64_t heap_peak) {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return;
  char line[256];
  long kib = 0;
  while (std::fgets(line, sizeof line, status))
    if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
  std::fclose(status);
  char text[64];
  const int n =
      std::snprintf(text, sizeof text, "%ld %lld\n", kib, static_cast<long long>(heap_peak));
  if (write(kReportFd, text, static_cast<std::size_t>(n)) != n) return;
}

// Follows the kernel's link to the running program, so the result depends on neither the working
// directory nor argv[0].
std::string SelfPath() {
  return std::filesystem::read_symlink("/proc/self/exe").string();
}

// Returns false when a check, warm-up or calibration throws; the table is not printed then.
// Progress goes to stderr, so stdout carries only the results.
bool Run(std::vector<Path>& paths, const Options& options) {
  // These pointers, and the keys of the tallies below, point into paths, which must not be resized
  // during the run.
  std::vector<Path*> chosen;
  for (Path& p : paths) {
    if (!options.only.empty() && p.name.find(options.only) == std::string::npos) continue;
    chosen.push_back(&p);
  }
  if (options.profile_ops > 0) {
    for (Path* p : chosen) {
      Side& side = options.raw_side ? p->raw : p->project;
      // One operation ahead of the counted ones, so that first-use costs stay out of RunProfiled.
      side(1);
      const Sample s = RunProfiled(side, options.profile_ops);
      std::fprintf(stderr, "%s: %zu operations, %s\n", p->name.c_str(), options.profile_ops,
                   Seconds(s.wall).c_str());
    }
    return true;
  }
  std::map<const Path*, Tally> tallies;
  // The same seed and choice of paths give the same order of rounds again.
  std::mt19937_64 random(options.seed);
  // Checks, warms and calibrates a group, then runs its rounds.
  auto run_group = [&](std::vector<Path*> group) {
    for (Path* p : group) {
      std::fprintf(stderr, "checking and warming: %s\n", p->name.c_str());
      try {
        if (p->check) p->check();
        // The first runs open connections, load libraries and fill caches.
        p->project(1);
        p->raw(1);
        tallies[p].ops =
            std::max(p->min_ops, p->calibrate ? Calibrate(*p, options.target_seconds) : 1);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", p->name.c_str(), e.what());
        return false;
      }
    }
    int rounds = 0;
    // The group runs as many rounds as its most repeated path needs. With 5 and 20 repeats, the
    // first path sits out rounds 6 to 20.
    for (Path* p : group) rounds = std::max(rounds, p->repeats > 0 ? p->repeats : options.repeats);
    for (int r = 0; r < rounds; ++r) {
      // A new order each round, so that what one path leaves behind in the caches does not keep
      // falling on the same next path.
      std::shuffle(group.begin(), group.end(), random);
      std::fprintf(stderr, "\rround %d of %d", r + 1, rounds);
      for (Path* p : group)
        if (r < (p->repeats > 0 ? p->repeats : options.repeats)) RunRepeat(*p, tallies[p], r);
    }
    std::fprintf(stderr, "\n");
    return true;
  };
  // Paths not marked alone share rounds; each of the others then gets a group to itself, with
  // nothing run in between.
  std::vector<Path*> together;
  for (Path* p : chosen)
    if (!p->alone) together.push_back(p);
  if (!together.empty() && !run_group(together)) return false;
  for (Path* p : chosen)
    if (p->alone && !run_group({p})) return false;

  std::printf(
      "| path | figure | project / raw | spread of ratios | project per op | raw per op |"
      " per row: project / raw |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  // Goes through paths rather than the shuffled groups, so rows keep the caller's order. A path
  // without a tally was not chosen.
  for (Path& path : paths) {
    auto found = tallies.find(&path);
    if (found == tallies.end()) continue;
    Tally& t = found->second;
    for (Figure f : path.figures) {
      // The ratio shown is the median of the repeats' ratios, not the quotient of the two medians
      // beside it. Project times 1, 4, 6 against raw times 1, 2, 6 show 1.00×, although the
      // medians are 4 and 2.
      const std::vector<double>& ratios = t.ratios[f];
      const double project = Median(t.project[f]);
      const double raw = Median(t.raw[f]);
      std::string per_row = "";
      if (path.rows > 0 && !IsBytes(f)) {
        const double rows = static_cast<double>(path.rows);
        per_row = Seconds(project / rows) + " / " + Seconds(raw / rows);
      } else if (path.rows > 0) {
        const double rows = static_cast<double>(path.rows);
        per_row = Bytes(project / rows) + " / " + Bytes(raw / rows);
      }
      std::printf("| %s | %s | %s | %s – %s | %s | %s | %s |\n", path.name.c_str(), FigureName(f),
                  Ratio(Median(ratios)).c_str(),
                  Ratio(*std::min_element(ratios.begin(), ratios.end())).c_str(),
                  Ratio(*std::max_element(ratios.begin(), ratios.end())).c_str(),
                  Amount(f, project).c_str(), Amount(f, raw).c_str(), per_row.c_str());
    }
  }
  std::printf("\nRepeats (ABBA batches each) × operations per batch:");
  for (Path& path : paths) {
    auto found = tallies.find(&path);
    // The repeats are counted by the ratios of the first figure, so a path without figures has to
    // be skipped before front().
    if (found == tallies.end() || path.figures.empty()) continue;
    std::printf("\n- %s: %zu × %zu", path.name.c_str(),
                found->second.ratios[path.figures.front()].size(), found->second.ops);
  }
  std::printf("\n");
  return true;
}

}  // namespace zv::bench
