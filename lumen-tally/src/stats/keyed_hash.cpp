/*
 * Draws hash keys from a per-thread random engine and hashes a text in one call.
 */
#include "stats/keyed_hash.hpp"

#include <random>

namespace lumen_tally {

SipKeys random_sip_keys() {
  // Seeded once per thread; later calls advance the engine without locking.
  thread_local std::mt19937_64 engine = [] {
    std::random_device device;
    const std::uint64_t seed = (static_cast<std::uint64_t>(device()) << 32) ^ device();
    return std::mt19937_64(seed);
  }();
  SipKeys keys;
  keys.k0 = engine();
  keys.k1 = engine();
  return keys;
}

std::uint64_t sip_hash_text(SipKeys keys, std::string_view text) noexcept {
  SipHasher13 h(keys);
  h.write(text.data(), text.size());
  // The end marker keeps adjoining texts apart if more is hashed after them.
  h.write_u8(0xff);
  return h.finish();
}

}  // namespace lumen_tally
