// Test support for what the system does with thread ids: a std::thread::id is
// given again to a thread started after the one that had it ended (on Linux
// usually to the very next one), so a test can run code on a thread that
// carries an ended thread's id. Used by one test thread at a time.
#pragma once

#include <functional>
#include <thread>

namespace zv::complus::testing {

// Starts threads one after another, at most `tries`, until one is given `id`
// (the id of a thread that has ended), and runs `work` on that one. Answers
// whether it ran; the threads before it run nothing.
inline bool RunOnThreadWithId(std::thread::id id, const std::function<void()>& work,
                              int tries = 256) {
  for (int i = 0; i < tries; ++i) {
    bool ran = false;
    std::thread([&] {
      if (std::this_thread::get_id() != id) return;
      work();
      ran = true;
    }).join();
    if (ran) return true;
  }
  return false;
}

}  // namespace zv::complus::testing
