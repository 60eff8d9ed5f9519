#include "lumen_tally/processor/hash.hpp"

#include <random>

namespace lumen_tally {

std::uint64_t fresh_hash_seed() noexcept {
  thread_local std::uint64_t state = [] {
    std::random_device device;
    return (static_cast<std::uint64_t>(device()) << 32) ^ device();
  }();
  state += 0x9E3779B97F4A7C15ull;
  return mix_hash(state);
}

std::size_t SeededTextHash::operator()(std::string_view text) const noexcept {
  // Eight bytes a step through the mix, the tail with FNV-1a, started from
  // the seed and mixed at the end.
  std::uint64_t h = 0xCBF29CE484222325ull ^ seed;
  const std::size_t n = text.size();
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word = 0;
    for (std::size_t k = 0; k < 8; ++k) word |= static_cast<std::uint64_t>(static_cast<unsigned char>(text[i + k])) << (8 * k);
    h = mix_hash(h ^ word);
  }
  for (; i < n; ++i) {
    h ^= static_cast<unsigned char>(text[i]);
    h *= 0x100000001B3ull;
  }
  return static_cast<std::size_t>(mix_hash(h ^ n));
}

}  // namespace lumen_tally
