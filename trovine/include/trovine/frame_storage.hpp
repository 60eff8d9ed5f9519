#pragma once
// Storage of decoded frames. The frame decoder places every frame's lists one
// after another in a FrameArena: a few large blocks per parse instead of one
// heap allocation per list, so a long replay costs a handful of allocations
// (backed by huge pages where the system offers them) and is released in one go.
//
// The lists (FrameVector below) carry no allocator: a list borrowing arena
// storage is a plain pointer and two counts, and the frame list of the parse
// holds the one counted reference that keeps the arena alive. A list copied,
// moved or grown out of its frame is a heap list of its own. Once the decoder
// is done it seals the arena: from then on nothing allocates from it, and
// lists may be changed and destroyed from any thread.

#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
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

// A counted reference to an arena: the frame list of a parse holds one, so the
// storage its frames' lists borrow lives as long as the frame list.
class FrameArenaRef {
 public:
  FrameArenaRef() noexcept = default;
  // Takes over the caller's reference.
  static FrameArenaRef adopt(FrameArena* arena) noexcept {
    FrameArenaRef r;
    r.arena_ = arena;
    return r;
  }
  FrameArenaRef(const FrameArenaRef& other) noexcept : arena_(other.arena_) {
    if (arena_) arena_->retain();
  }
  FrameArenaRef(FrameArenaRef&& other) noexcept : arena_(std::exchange(other.arena_, nullptr)) {}
  FrameArenaRef& operator=(FrameArenaRef other) noexcept {
    std::swap(arena_, other.arena_);
    return *this;
  }
  ~FrameArenaRef() {
    if (arena_) arena_->release();
  }
  FrameArena* get() const noexcept { return arena_; }
  FrameArena* operator->() const noexcept { return arena_; }
  FrameArena& operator*() const noexcept { return *arena_; }
  explicit operator bool() const noexcept { return arena_ != nullptr; }

 private:
  FrameArena* arena_ = nullptr;
};

// Destroys one element of a FrameVector. An element type whose destructor has
// nothing to do in some states (a variant holding a plain value) may overload
// this for its own type, found by argument-dependent lookup, and skip it.
template <class T>
void destroy_frame_element(T* p) noexcept {
  p->~T();
}

// A list of a frame: a pointer and two 32-bit counts, 16 bytes, with no
// allocator of its own (a frame holds three lists, and a replay tens of
// thousands of frames). Its storage is either its own, on the heap, or
// borrowed from an arena by the decoder (reserve_in): such a list never frees
// it, and whoever holds the list keeps the arena alive (the frame list of a
// parse does). Leaving borrowed storage is the safe default everywhere else:
// a copy, a move, and growth past the reserved room all make a heap list of
// its own, so a list taken out of its frame never refers to the arena. Moving
// a heap list only hands over its pointer.
template <class T>
class FrameVector {
 public:
  using value_type = T;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = T&;
  using const_reference = const T&;
  using pointer = T*;
  using const_pointer = const T*;
  using iterator = T*;
  using const_iterator = const T*;

  // Counts are held in 32 bits, the top one of the capacity marking borrowed
  // storage.
  static constexpr std::size_t kMaxSize = (std::size_t{1} << 31) - 1;

  FrameVector() noexcept = default;
  FrameVector(std::initializer_list<T> items) { assign(items.begin(), items.end()); }
  template <std::input_iterator It>
  FrameVector(It first, It last) {
    assign(first, last);
  }
  FrameVector(const FrameVector& other) { assign(other.begin(), other.end()); }
  FrameVector(FrameVector&& other) { take(std::move(other)); }
  FrameVector& operator=(const FrameVector& other) {
    if (this != &other) assign(other.begin(), other.end());
    return *this;
  }
  FrameVector& operator=(FrameVector&& other) {
    if (this != &other) {
      reset();
      take(std::move(other));
    }
    return *this;
  }
  FrameVector& operator=(std::initializer_list<T> items) {
    assign(items.begin(), items.end());
    return *this;
  }
  ~FrameVector() { reset(); }

  // Gives this empty list room for `n` elements in `arena` (on the heap when
  // the arena is sealed). Throws std::bad_alloc when no block can be had.
  void reserve_in(FrameArena& arena, std::size_t n) {
    if (!empty() || capacity() != 0) throw std::logic_error("FrameVector::reserve_in on a list with storage");
    check_size(n);
    if (n == 0) return;
    static_assert(alignof(T) <= 64, "arena blocks are aligned to 64 bytes");
    void* p = arena.allocate(n * sizeof(T), alignof(T));
    if (!p) {
      reserve(n);
      return;
    }
    data_ = static_cast<T*>(p);
    capacity_ = static_cast<std::uint32_t>(n) | kBorrowed;
  }
  // Whether the storage is borrowed from an arena.
  bool borrowed() const noexcept { return (capacity_ & kBorrowed) != 0; }
  // Empties this list and hands it the storage of `other` as it is, borrowed
  // or not: only for whoever keeps the arena alive for the new holder (a frame
  // list moving its own frames).
  void take_storage(FrameVector& other) noexcept {
    if (this == &other) return;
    reset();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }

  template <class It>
  void assign(It first, It last) {
    clear();
    if constexpr (std::forward_iterator<It>) reserve(static_cast<std::size_t>(std::distance(first, last)));
    for (; first != last; ++first) emplace_back(*first);
  }
  void assign(std::initializer_list<T> items) { assign(items.begin(), items.end()); }

  std::size_t size() const noexcept { return size_; }
  std::size_t capacity() const noexcept { return capacity_ & ~kBorrowed; }
  bool empty() const noexcept { return size_ == 0; }
  static constexpr std::size_t max_size() noexcept { return kMaxSize; }

  T* data() noexcept { return data_; }
  const T* data() const noexcept { return data_; }
  iterator begin() noexcept { return data_; }
  iterator end() noexcept { return data_ + size_; }
  const_iterator begin() const noexcept { return data_; }
  const_iterator end() const noexcept { return data_ + size_; }
  const_iterator cbegin() const noexcept { return begin(); }
  const_iterator cend() const noexcept { return end(); }
  T& operator[](std::size_t i) noexcept { return data_[i]; }
  const T& operator[](std::size_t i) const noexcept { return data_[i]; }
  T& at(std::size_t i) {
    if (i >= size_) throw std::out_of_range("FrameVector::at");
    return data_[i];
  }
  const T& at(std::size_t i) const {
    if (i >= size_) throw std::out_of_range("FrameVector::at");
    return data_[i];
  }
  T& front() noexcept { return data_[0]; }
  const T& front() const noexcept { return data_[0]; }
  T& back() noexcept { return data_[size_ - 1]; }
  const T& back() const noexcept { return data_[size_ - 1]; }

  void reserve(std::size_t n) {
    if (n > capacity()) relocate(n);
  }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    if (size_ == capacity()) [[unlikely]] {
      // An argument may refer into this list: make the element first.
      T made(std::forward<Args>(args)...);
      relocate(grown(size_ + 1));
      return *::new (static_cast<void*>(data_ + size_++)) T(std::move(made));
    }
    return *::new (static_cast<void*>(data_ + size_++)) T(std::forward<Args>(args)...);
  }
  void push_back(const T& v) { emplace_back(v); }
  void push_back(T&& v) { emplace_back(std::move(v)); }
  void pop_back() noexcept { destroy_frame_element(data_ + --size_); }
  void clear() noexcept {
    if constexpr (!std::is_trivially_destructible_v<T>) {
      for (std::uint32_t i = 0; i < size_; ++i) destroy_frame_element(data_ + i);
    }
    size_ = 0;
  }
  void resize(std::size_t n) {
    while (size_ > n) pop_back();
    reserve(n);
    while (size_ < n) emplace_back();
  }

  // Inserts copies of [first, last) before `pos`.
  template <std::forward_iterator It>
  iterator insert(const_iterator pos, It first, It last) {
    const auto at = static_cast<std::size_t>(pos - data_);
    const auto n = static_cast<std::size_t>(std::distance(first, last));
    FrameVector out;
    out.reserve(size_ + n);
    for (std::size_t i = 0; i < at; ++i) out.emplace_back(std::move(data_[i]));
    for (; first != last; ++first) out.emplace_back(*first);
    for (std::size_t i = at; i < size_; ++i) out.emplace_back(std::move(data_[i]));
    *this = std::move(out);
    return data_ + at;
  }
  iterator insert(const_iterator pos, const T& v) { return insert(pos, &v, &v + 1); }
  iterator erase(const_iterator first, const_iterator last) {
    const auto at = static_cast<std::size_t>(first - data_);
    const auto n = static_cast<std::size_t>(last - first);
    std::move(data_ + at + n, data_ + size_, data_ + at);
    for (std::size_t i = 0; i < n; ++i) pop_back();
    return data_ + at;
  }
  iterator erase(const_iterator pos) { return erase(pos, pos + 1); }

  void swap(FrameVector& other) {
    if (!borrowed() && !other.borrowed()) {
      std::swap(data_, other.data_);
      std::swap(size_, other.size_);
      std::swap(capacity_, other.capacity_);
      return;
    }
    FrameVector t(std::move(other));
    other = std::move(*this);
    *this = std::move(t);
  }
  friend void swap(FrameVector& a, FrameVector& b) { a.swap(b); }

  friend bool operator==(const FrameVector& a, const FrameVector& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  static constexpr std::uint32_t kBorrowed = std::uint32_t{1} << 31;

  static void check_size(std::size_t n) {
    if (n > kMaxSize) throw std::length_error("FrameVector: too many elements");
  }
  std::size_t grown(std::size_t need) const {
    check_size(need);
    return std::min(kMaxSize, std::max(need, 2 * capacity()));
  }
  // Moves the elements to heap storage of `n` elements (n >= size).
  void relocate(std::size_t n) {
    check_size(n);
    T* fresh = std::allocator<T>().allocate(n);
    std::uint32_t moved = 0;
    try {
      for (; moved < size_; ++moved) ::new (static_cast<void*>(fresh + moved)) T(std::move_if_noexcept(data_[moved]));
    } catch (...) {
      for (std::uint32_t i = 0; i < moved; ++i) fresh[i].~T();
      std::allocator<T>().deallocate(fresh, n);
      throw;
    }
    const std::uint32_t count = size_;
    reset();
    data_ = fresh;
    size_ = count;
    capacity_ = static_cast<std::uint32_t>(n);
  }
  void take(FrameVector&& other) {
    if (other.borrowed()) {
      // Out of the arena: a list of its own.
      reserve(other.size());
      for (T& e : other) emplace_back(std::move(e));
      other.reset();
      return;
    }
    take_storage(other);
  }
  void reset() noexcept {
    clear();
    if (data_ && !borrowed()) std::allocator<T>().deallocate(data_, capacity());
    data_ = nullptr;
    capacity_ = 0;
  }

  T* data_ = nullptr;
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = 0;
};

}  // namespace trovine
