#include "model/huge_pages.hpp"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace trovine::huge_pages {

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
bool available() noexcept { return true; }

std::byte* map(std::size_t size) noexcept {
  const std::size_t span = size + kPageSize;
  void* raw = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + kPageSize - 1) & ~(std::uintptr_t{kPageSize} - 1);
  // Give back the unaligned head and the tail beyond the block.
  if (aligned > start) ::munmap(raw, aligned - start);
  const std::uintptr_t tail = aligned + size;
  if (start + span > tail) ::munmap(reinterpret_cast<void*>(tail), start + span - tail);
  auto* block = reinterpret_cast<std::byte*>(aligned);
#if defined(MADV_HUGEPAGE)
  // Where each page fault is dear (a virtual machine's), the advice is what
  // keeps a large decode from paying one per 4 KiB: without it `trovine
  // summary` on a 1.7 MB replay took 2,709 faults and 3 to 4 times the CPU
  // time, against 297 faults with it.
  ::madvise(block, size, MADV_HUGEPAGE);
#endif
  return block;
}

void unmap(std::byte* block, std::size_t size) noexcept { ::munmap(block, size); }
#else
bool available() noexcept { return false; }
std::byte* map(std::size_t) noexcept { return nullptr; }
void unmap(std::byte*, std::size_t) noexcept {}
#endif

}  // namespace trovine::huge_pages
