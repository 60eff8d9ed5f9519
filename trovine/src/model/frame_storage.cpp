#include "trovine/frame_storage.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <new>

#include "model/huge_pages.hpp"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define TROVINE_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define TROVINE_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define TROVINE_POISON(p, n) ((void)(p), (void)(n))
#define TROVINE_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace trovine {

namespace {

constexpr std::size_t kAlign = 64;
constexpr std::size_t kMinBlock = std::size_t{64} << 10;
// Blocks from this size on are mapped directly, aligned to and advised for
// huge pages: touching such a block costs one fault per 2 MiB, not per 4 KiB.
constexpr std::size_t kHugePage = huge_pages::kPageSize;
constexpr std::size_t kMappedBlock = 2 * kHugePage;
constexpr std::size_t kMaxBlock = std::size_t{1} << 30;

std::atomic<std::size_t> g_mapped_live{0};
std::atomic<std::size_t> g_mapped_peak{0};

void add_mapped(std::size_t n) noexcept {
  const std::size_t live = g_mapped_live.fetch_add(n, std::memory_order_relaxed) + n;
  std::size_t peak = g_mapped_peak.load(std::memory_order_relaxed);
  while (live > peak && !g_mapped_peak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
  }
}

std::size_t round_up(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

}  // namespace

FrameArena* FrameArena::create(std::size_t expected_bytes) {
  auto* arena = new FrameArena();
  arena->next_block_ = std::clamp(expected_bytes, kMinBlock, kMaxBlock);
  return arena;
}

FrameArena::MappedUsage FrameArena::mapped_usage() noexcept {
  return {g_mapped_live.load(std::memory_order_relaxed), g_mapped_peak.load(std::memory_order_relaxed)};
}

void FrameArena::reset_mapped_peak() noexcept {
  g_mapped_peak.store(g_mapped_live.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

void FrameArena::count_mapped() noexcept {
  if (blocks_.empty() || !blocks_.back().mapped) return;
  const auto n = static_cast<std::size_t>(cur_ - counted_);
  counted_ = cur_;
  mapped_counted_ += n;
  add_mapped(n);
}

void FrameArena::seal() noexcept {
  if (!sealed_) count_mapped();
  sealed_ = true;
}

FrameArena::~FrameArena() {
  count_mapped();
  g_mapped_live.fetch_sub(mapped_counted_, std::memory_order_relaxed);
  for (const Block& b : blocks_) {
    TROVINE_UNPOISON(b.begin, b.size);
    if (b.mapped) {
      huge_pages::unmap(b.begin, b.size);
      continue;
    }
    ::operator delete(b.begin, std::align_val_t{kAlign});
  }
}

void FrameArena::destroy() noexcept { delete this; }

void FrameArena::add_block(std::size_t at_least) {
  count_mapped();
  std::size_t size = std::max(next_block_, round_up(at_least, kAlign));
  Block block;
  // Sanitizer builds keep every block on the heap, where the leak checker
  // sees the pointers stored in it.
  if (size >= kMappedBlock && huge_pages::available()) {
    size = round_up(size, kHugePage);
    // Where the system refuses a large reservation, try smaller ones.
    for (std::size_t s = size; s >= std::max(kMappedBlock, at_least) && !block.begin;
         s = round_up(s / 2, kHugePage)) {
      block.begin = huge_pages::map(s);
      if (block.begin) size = s;
    }
    block.mapped = block.begin != nullptr;
  }
  if (!block.begin) block.begin = static_cast<std::byte*>(::operator new(size, std::align_val_t{kAlign}));
  block.size = size;
  blocks_.push_back(block);
  TROVINE_POISON(block.begin, block.size);
  cur_ = block.begin;
  counted_ = block.begin;
  end_ = block.begin + block.size;
  next_block_ = std::min(size * 2, kMaxBlock);
}

// The requests the inline path leaves: a sealed arena, an empty request, one
// the current block cannot hold (it then takes a new block), and every one in
// sanitizer builds.
void* FrameArena::allocate_slow(std::size_t bytes, std::size_t align) {
  if (sealed_) return nullptr;
  if (bytes == 0) bytes = 1;
  auto aligned = [&] {
    const auto p = reinterpret_cast<std::uintptr_t>(cur_);
    return reinterpret_cast<std::byte*>((p + align - 1) & ~(std::uintptr_t{align} - 1));
  };
  std::byte* p = cur_ ? aligned() : nullptr;
  if (!p || p > end_ || static_cast<std::size_t>(end_ - p) < bytes) {
    add_block(bytes);
    p = aligned();
  }
  cur_ = p + bytes;
  used_ += bytes;
  TROVINE_UNPOISON(p, bytes);
  return p;
}

bool FrameArena::owns(const void* p) const noexcept {
  const auto* b = static_cast<const std::byte*>(p);
  // Blocks are few; the latest is the likeliest.
  for (auto it = blocks_.rbegin(); it != blocks_.rend(); ++it) {
    if (std::less_equal<>()(it->begin, b) && std::less<>()(b, it->begin + it->size)) return true;
  }
  return false;
}

std::size_t FrameArena::block_bytes() const noexcept {
  std::size_t n = 0;
  for (const Block& b : blocks_) n += b.size;
  return n;
}

}  // namespace trovine
