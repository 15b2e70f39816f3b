// The interleaving harness of the row-path benchmark: every figure is the ratio
// of the project's side to raw SQLite's side of one path, both run in one
// process, alternately, in ABBA batches (A B B A, then B A A B on the next
// repeat), so that a machine that speeds up or slows down during a run moves
// both sides alike. Each repeat gives one ratio per figure; the table shows
// their median and their spread (lowest and highest), beside the median cost of
// one operation on each side.
//
// Paths are run in rounds: each round runs one repeat of every path, in an
// order shuffled anew per round, so that no path always follows the same
// neighbour. A path owns its tables, so the order never changes what another
// path reads. A path marked alone runs its repeats after the rounds.
//
// Sides measure one of two ways: CPU and wall time of a batch of operations
// in this process; or a fresh process per operation, timed from outside and
// sized by what it reports: its peak resident size, and, with the heap
// counter on, the peak of its heap above a level it chose (say, after opening
// its connection) while one operation builds and holds its result.
//
// Not thread-safe: one harness runs on one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zv::bench {

// What one batch of a side cost.
struct Sample {
  double wall = 0;       // seconds
  double cpu = 0;        // seconds of this process's CPU time
  double heap_peak = 0;  // bytes above the level at the start
  double rss_peak = 0;   // bytes, of a fresh process
};

enum class Figure { Wall, Cpu, HeapPeak, RssPeak };

// A side runs `ops` operations and says what they cost.
using Side = std::function<Sample(std::size_t ops)>;

// Measures wall and CPU time around run(ops).
Side Timed(std::function<void(std::size_t ops)> run);
// Runs this program again with args, once per operation, and measures the child's
// wall time (from before the start to after it is reaped), its CPU time and
// what it reports (see ReportToParent); count_heap starts it with the heap
// counter on. A child that exits with a status other than 0 stops the benchmark.
Side FreshProcess(std::vector<std::string> args, bool count_heap = false);

struct Path {
  std::string name;
  std::vector<Figure> figures;  // the table rows of this path, in order
  std::size_t rows = 0;         // rows each operation reads, for the per-row times; 0 for none
  Side project;
  Side raw;
  // Checks before timing that both sides give the same result; throws a
  // std::runtime_error saying what differs.
  std::function<void()> check;
  // Batches grow to about the target wall time; heap and process sides run one
  // operation per batch.
  bool calibrate = true;
  // At least this many operations per batch: CPU figures of short, sync-bound
  // operations need more of them than the wall target gives.
  std::size_t min_ops = 1;
  // Runs after the interleaved rounds of the others, on its own: for a path
  // that would disturb what the others keep between repeats (a connection of
  // its own beyond those the data layer keeps idle, a process of its own).
  bool alone = false;
  // Repeats of this path; 0 for the options' number.
  int repeats = 0;
};

struct Options {
  int repeats = 15;
  double target_seconds = 0.03;
  std::uint64_t seed = 1;
  std::string only;  // run only the paths whose names hold this text
  // For a profiler: run only the project side (or with raw_side the raw side)
  // of the paths chosen by `only`, this many operations, and print no table.
  std::size_t profile_ops = 0;
  bool raw_side = false;
};

// The heap counter (see heap_count.cpp): whether it counts in this process
// (never in a build without it).
bool HeapCounting();
std::int64_t HeapInUse();
// Makes the current level the peak, so that HeapPeak then reads the highest level after it.
void HeapResetPeak();
std::int64_t HeapPeak();

// Runs every path and prints the table to standard output. Returns false when a
// check failed (the table is then not printed).
bool Run(std::vector<Path>& paths, const Options& options);

// In a fresh process started by FreshProcess: reports the process's peak
// resident size so far, and a heap peak it measured, to the parent. Call it last.
void ReportToParent(std::int64_t heap_peak = 0);

// The path of this program, for fresh processes.
std::string SelfPath();

}  // namespace zv::bench
