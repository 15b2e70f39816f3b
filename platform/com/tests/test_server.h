// What the test server library counts, read by the tests through the
// exported ZvTestServerCountersGet(). Atomic: objects die on many threads.
#pragma once

#include <atomic>

struct ZvTestServerCounters {
  std::atomic<int> factory_lookups{0};  // calls of ZvGetClassFactory
  std::atomic<int> activations{0};
  std::atomic<int> deactivations{0};
  std::atomic<int> destroyed{0};
};

using ZvTestServerCountersFn = ZvTestServerCounters* (*)();
