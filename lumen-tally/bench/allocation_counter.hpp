#pragma once
// Counts the heap allocations of a benchmark binary and keeps its live and
// peak heap bytes: replaces the global operator new and delete. Include it
// from exactly one source of a binary.

#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace bench {
inline std::atomic<std::uint64_t> g_allocations{0};
inline std::atomic<std::uint64_t> g_live_bytes{0};
inline std::atomic<std::uint64_t> g_peak_bytes{0};
inline std::uint64_t allocations() noexcept { return g_allocations.load(std::memory_order_relaxed); }
// The bytes operator new holds now, and the most it held since the last
// reset_peak_bytes (block sizes as malloc reports them).
inline std::uint64_t live_bytes() noexcept { return g_live_bytes.load(std::memory_order_relaxed); }
inline std::uint64_t peak_bytes() noexcept { return g_peak_bytes.load(std::memory_order_relaxed); }
inline void reset_peak_bytes() noexcept { g_peak_bytes.store(live_bytes(), std::memory_order_relaxed); }

inline void count_allocated(void* p) noexcept {
  const std::uint64_t size = malloc_usable_size(p);
  const std::uint64_t live = g_live_bytes.fetch_add(size, std::memory_order_relaxed) + size;
  if (live > g_peak_bytes.load(std::memory_order_relaxed)) g_peak_bytes.store(live, std::memory_order_relaxed);
}
inline void count_released(void* p) noexcept {
  if (p != nullptr) g_live_bytes.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
}
}  // namespace bench

// GCC sees malloc'd memory reach free() through the replaced delete and takes
// it for a new/free mismatch once both are inlined; here they do match.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  bench::g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) {
    bench::count_allocated(p);
    return p;
  }
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept {
  bench::count_released(p);
  std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }
#pragma GCC diagnostic pop
