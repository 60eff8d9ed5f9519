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
  // FNV-1a over the bytes, started from the seed, then mixed.
  std::uint64_t h = 0xCBF29CE484222325ull ^ seed;
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x100000001B3ull;
  }
  return static_cast<std::size_t>(mix_hash(h));
}

}  // namespace lumen_tally
