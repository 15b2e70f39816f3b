// Counts the heap bytes this process has in use, and their peak, by taking the
// place of malloc and its relatives and passing each call on to the C
// library's own allocator. The C library and every shared library (SQLite,
// the C++ runtime, the library loaded by ProgID) allocate through these, so the
// count holds everything the process keeps on the heap, in the sizes the
// allocator really handed out.
//
// Counting costs every allocation a few atomic operations, which would weigh
// on the side that allocates more in a timed run; so it is on only in a
// process started with ZV_BENCH_HEAP_COUNT set (the heap measurements run in
// processes of their own), and decided once, before the first allocation.
//
// Only the benchmark links this file; sanitizer builds, which bring their own
// allocator, leave it out and report no heap figures.
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* p);
}

namespace zv::bench {
namespace {

std::atomic<std::int64_t> in_use{0};
std::atomic<std::int64_t> peak{0};
int mode = -1;  // -1 not yet known, 0 off, 1 counting

// The first allocations come before the C library has set up the environment
// that getenv reads, so the setting is read from the kernel's copy of it.
bool Counting() {
  if (mode < 0) {
    static char buffer[1 << 16];
    std::size_t got = 0;
    const int fd = ::open("/proc/self/environ", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      for (ssize_t n;
           got < sizeof buffer && (n = ::read(fd, buffer + got, sizeof buffer - got)) > 0;)
        got += static_cast<std::size_t>(n);
      ::close(fd);
    }
    static constexpr char kSetting[] = "ZV_BENCH_HEAP_COUNT=";
    mode = 0;
    for (std::size_t i = 0; i + sizeof kSetting - 1 <= got; ++i) {
      if ((i == 0 || buffer[i - 1] == '\0') &&
          std::memcmp(buffer + i, kSetting, sizeof kSetting - 1) == 0) {
        mode = 1;
        break;
      }
    }
  }
  return mode == 1;
}

void Add(void* p) {
  if (p == nullptr || !Counting()) return;
  const auto n = static_cast<std::int64_t>(malloc_usable_size(p));
  const std::int64_t now = in_use.fetch_add(n, std::memory_order_relaxed) + n;
  std::int64_t seen = peak.load(std::memory_order_relaxed);
  while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
  }
}

void Remove(void* p) {
  if (p == nullptr || !Counting()) return;
  in_use.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
}

}  // namespace

bool HeapCounting() {
  return Counting();
}
std::int64_t HeapInUse() {
  return in_use.load(std::memory_order_relaxed);
}
void HeapResetPeak() {
  peak.store(in_use.load(std::memory_order_relaxed), std::memory_order_relaxed);
}
std::int64_t HeapPeak() {
  return peak.load(std::memory_order_relaxed);
}

}  // namespace zv::bench

extern "C" {

void* malloc(std::size_t size) {
  void* p = __libc_malloc(size);
  zv::bench::Add(p);
  return p;
}

void free(void* p) {
  zv::bench::Remove(p);
  __libc_free(p);
}

void* calloc(std::size_t count, std::size_t size) {
  void* p = __libc_calloc(count, size);
  zv::bench::Add(p);
  return p;
}

void* realloc(void* p, std::size_t size) {
  // The old block is uncounted first: realloc may move it or free it (size 0).
  zv::bench::Remove(p);
  void* q = __libc_realloc(p, size);
  if (q == nullptr && p != nullptr && size != 0) {
    zv::bench::Add(p);  // failed: the old block stays
    return nullptr;
  }
  zv::bench::Add(q);
  return q;
}

void* memalign(std::size_t alignment, std::size_t size) {
  void* p = __libc_memalign(alignment, size);
  zv::bench::Add(p);
  return p;
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
  return memalign(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* p = memalign(alignment, size);
  if (p == nullptr && size != 0) return ENOMEM;
  *out = p;
  return 0;
}

void* valloc(std::size_t size) {
  return memalign(4096, size);
}

void* pvalloc(std::size_t size) {
  return memalign(4096, (size + 4095) & ~std::size_t{4095});
}

}  // extern "C"
