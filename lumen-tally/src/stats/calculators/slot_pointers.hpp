#pragma once
// Pointers into a calculator's own per-player maps by the player state's
// slot.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumen_tally::calculators_detail {

// Pointers into a calculator's own maps (whose entries are never erased),
// one per slot, found the first time they are asked for. A copy starts
// empty: its pointers would lead into the source's maps.
template <class T>
class SlotPointers {
 public:
  SlotPointers() = default;
  SlotPointers(const SlotPointers&) {}
  SlotPointers& operator=(const SlotPointers&) {
    pointers_.clear();
    return *this;
  }

  // The slot's entry, made by `make` (which returns a reference) when unknown.
  template <class Make>
  T& get(std::uint32_t slot, Make&& make) {
    T*& p = place(slot);
    if (p == nullptr) p = &make();
    return *p;
  }
  // The slot's entry, or null while `find` (which returns a pointer) finds none.
  template <class Find>
  T* find(std::uint32_t slot, Find&& lookup) {
    T*& p = place(slot);
    if (p == nullptr) p = lookup();
    return p;
  }

 private:
  T*& place(std::uint32_t slot) {
    if (slot >= pointers_.size()) pointers_.resize(static_cast<std::size_t>(slot) + 1, nullptr);
    return pointers_[slot];
  }
  std::vector<T*> pointers_;
};

}  // namespace lumen_tally::calculators_detail
