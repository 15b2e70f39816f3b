// The heap counter's stand-in for builds that bring their own allocator (the
// sanitizer builds): no heap figures.
#include <cstdint>

namespace zv::bench {

bool HeapCounting() {
  return false;
}
std::int64_t HeapInUse() {
  return 0;
}
void HeapResetPeak() {}
std::int64_t HeapPeak() {
  return 0;
}

}  // namespace zv::bench
