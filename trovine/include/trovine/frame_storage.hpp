#pragma once
// Storage of decoded frames. The frame decoder places every frame's lists one
// after another in a FrameArena: a few large blocks per parse instead of one
// heap allocation per list, so a long replay costs a handful of allocations
// (backed by huge pages where the system offers them) and is released in one go.
//
// The lists stay ordinary owning vectors: FrameVector<T> is a std::vector whose
// allocator holds a counted reference to the arena its elements live in, so a
// list (or a frame, or a frame list) moved anywhere keeps its storage alive. A
// copy is a plain heap-backed vector of its own. Once the decoder is done it
// seals the arena: from then on a list that grows (or a new one) allocates
// from the heap, and lists may be changed and destroyed from any thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace trovine {

class FrameArena {
 public:
  // An arena whose first block holds at least `expected_bytes`. The caller
  // owns the one reference it starts with.
  static FrameArena* create(std::size_t expected_bytes);

  FrameArena(const FrameArena&) = delete;
  FrameArena& operator=(const FrameArena&) = delete;

  void retain() noexcept { refs_.fetch_add(1, std::memory_order_relaxed); }
  // Drops one reference; the last one frees every block.
  void release() noexcept {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy();
  }

  // `bytes` bytes aligned to `align` (a power of two up to 64), or null once
  // sealed: the caller then allocates elsewhere. Throws std::bad_alloc when no
  // block can be had.
  void* allocate(std::size_t bytes, std::size_t align) {
#if !defined(__SANITIZE_ADDRESS__)
    // Inline while the current block has room: the decoder asks once per
    // boxed value (sanitizer builds always take the call, which unpoisons).
    const auto at = (reinterpret_cast<std::uintptr_t>(cur_) + align - 1) & ~(std::uintptr_t{align} - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(end_);
    if (!sealed_ && cur_ && bytes != 0 && at <= end && end - at >= bytes) {
      cur_ = reinterpret_cast<std::byte*>(at) + bytes;
      used_ += bytes;
      return reinterpret_cast<std::byte*>(at);
    }
#endif
    return allocate_slow(bytes, align);
  }
  // Whether p points into one of the arena's blocks.
  bool owns(const void* p) const noexcept;
  // Ends allocation from the arena (see the file comment).
  void seal() noexcept;
  bool sealed() const noexcept { return sealed_; }

  // Bytes handed out so far, and the bytes of the blocks holding them.
  std::size_t used_bytes() const noexcept { return used_; }
  std::size_t block_bytes() const noexcept;

  // Bytes handed out from mapped blocks (those not from operator new) by the
  // arenas alive in the process, now and at the most since the last reset;
  // counted when a block fills up and when an arena is sealed. A benchmark
  // adds them to what it sees of the heap.
  struct MappedUsage {
    std::size_t live = 0;
    std::size_t peak = 0;
  };
  static MappedUsage mapped_usage() noexcept;
  static void reset_mapped_peak() noexcept;

 private:
  struct Block {
    std::byte* begin = nullptr;
    std::size_t size = 0;
    bool mapped = false;  // from mmap rather than operator new
  };

  FrameArena() = default;
  ~FrameArena();
  void destroy() noexcept;
  void add_block(std::size_t at_least);
  void* allocate_slow(std::size_t bytes, std::size_t align);
  void count_mapped() noexcept;

  std::atomic<std::size_t> refs_{1};
  bool sealed_ = false;
  std::byte* cur_ = nullptr;
  std::byte* end_ = nullptr;
  std::size_t next_block_ = 0;
  std::size_t used_ = 0;
  std::byte* counted_ = nullptr;     // how far the current block is counted in mapped_usage
  std::size_t mapped_counted_ = 0;  // this arena's share of mapped_usage().live
  std::vector<Block> blocks_;
};

// Destroys one element of a FrameVector. An element type whose destructor has
// nothing to do in some states (a variant holding a plain value) may overload
// this for its own type, found by argument-dependent lookup, and skip it.
template <class T>
void destroy_frame_element(T* p) noexcept {
  p->~T();
}

// The allocator of FrameVector. A default-constructed one (no arena) is the
// heap; one made with an arena allocates from it until it is sealed.
template <class T>
class FrameAllocator {
 public:
  using value_type = T;
  // Storage always travels with the allocator that made it.
  using propagate_on_container_copy_assignment = std::false_type;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;
  using is_always_equal = std::false_type;

  FrameAllocator() noexcept = default;
  explicit FrameAllocator(FrameArena* arena) noexcept : arena_(arena) {
    if (arena_) arena_->retain();
  }
  FrameAllocator(const FrameAllocator& other) noexcept : FrameAllocator(other.arena_) {}
  template <class U>
  FrameAllocator(const FrameAllocator<U>& other) noexcept : FrameAllocator(other.arena()) {}
  FrameAllocator& operator=(const FrameAllocator& other) noexcept {
    if (other.arena_) other.arena_->retain();
    if (arena_) arena_->release();
    arena_ = other.arena_;
    return *this;
  }
  ~FrameAllocator() {
    if (arena_) arena_->release();
  }

  T* allocate(std::size_t n) {
    static_assert(alignof(T) <= 64, "arena blocks are aligned to 64 bytes");
    if (arena_ && n <= static_cast<std::size_t>(-1) / sizeof(T)) {
      if (void* p = arena_->allocate(n * sizeof(T), alignof(T))) return static_cast<T*>(p);
    }
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (arena_ && arena_->owns(p)) return;  // freed with the arena
    std::allocator<T>().deallocate(p, n);
  }

  template <class U>
  void destroy(U* p) noexcept {
    destroy_frame_element(p);
  }

  // A copy of a list is a heap-backed list of its own.
  FrameAllocator select_on_container_copy_construction() const noexcept { return FrameAllocator(); }

  FrameArena* arena() const noexcept { return arena_; }
  // Swapping exchanges the references without counting.
  friend void swap(FrameAllocator& a, FrameAllocator& b) noexcept { std::swap(a.arena_, b.arena_); }
  friend bool operator==(const FrameAllocator& a, const FrameAllocator& b) noexcept { return a.arena_ == b.arena_; }

 private:
  FrameArena* arena_ = nullptr;
};

template <class T>
using FrameVector = std::vector<T, FrameAllocator<T>>;

}  // namespace trovine
