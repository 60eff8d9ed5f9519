#pragma once
// 64-bit FNV-1a: the fast non-cryptographic hash of the network stage's maps.
// Integers hash their 8 little-endian bytes (ids are widened to 64 bits first);
// texts hash their bytes followed by the byte 0xFF.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace trovine {

inline constexpr std::uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ull;
inline constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;

constexpr std::uint64_t fnv1a_byte(std::uint64_t h, std::uint8_t byte) noexcept { return (h ^ byte) * kFnvPrime; }

constexpr std::uint64_t fnv1a_u64(std::uint64_t value) noexcept {
  std::uint64_t h = kFnvOffsetBasis;
  for (int i = 0; i < 8; ++i) h = fnv1a_byte(h, static_cast<std::uint8_t>(value >> (8 * i)));
  return h;
}

constexpr std::uint64_t fnv1a_text(std::string_view text) noexcept {
  std::uint64_t h = kFnvOffsetBasis;
  for (char c : text) h = fnv1a_byte(h, static_cast<std::uint8_t>(c));
  return fnv1a_byte(h, 0xFF);
}

// Hash functors for std::unordered_map.
struct Fnv1aIntHash {
  std::size_t operator()(std::int64_t key) const noexcept {
    return static_cast<std::size_t>(fnv1a_u64(static_cast<std::uint64_t>(key)));
  }
};

struct Fnv1aTextHash {
  std::size_t operator()(std::string_view key) const noexcept { return static_cast<std::size_t>(fnv1a_text(key)); }
};

}  // namespace trovine
