#pragma once
// Anonymous blocks mapped at a huge-page boundary and advised for huge pages.
// The address space is reserved without commit: only the pages touched are
// ever backed.

#include <cstddef>

namespace trovine::huge_pages {

inline constexpr std::size_t kPageSize = std::size_t{2} << 20;

// Whether this build maps such blocks at all (Linux, and no address
// sanitizer, whose leak checker must see every block on the heap).
bool available() noexcept;
// A block of `size` bytes (a multiple of kPageSize), or null.
std::byte* map(std::size_t size) noexcept;
void unmap(std::byte* block, std::size_t size) noexcept;

}  // namespace trovine::huge_pages
