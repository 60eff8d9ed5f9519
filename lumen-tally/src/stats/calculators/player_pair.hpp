#pragma once
// An ordered pair of players (who acted on whom) as a hash key, with the
// seeded player hash of processor/hash.hpp: a fresh random key per map.

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "lumen_tally/processor/hash.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

struct PlayerPair {
  trovine::PlayerId first;
  trovine::PlayerId second;
  friend bool operator==(const PlayerPair&, const PlayerPair&) = default;
};

struct SeededPlayerPairHash {
  std::uint64_t seed = fresh_hash_seed();
  std::size_t operator()(const PlayerPair& pair) const noexcept {
    const std::uint64_t a = trovine::player_id_hash(pair.first, seed);
    const std::uint64_t b = trovine::player_id_hash(pair.second, seed ^ 0x5851F42D4C957F2Dull);
    return static_cast<std::size_t>(mix_hash(a ^ mix_hash(b)));
  }
};

template <class V>
using PlayerPairMap = std::unordered_map<PlayerPair, V, SeededPlayerPairHash>;

// The two players in either order.
inline bool same_players(const trovine::PlayerId& a, const trovine::PlayerId& b, const trovine::PlayerId& x,
                         const trovine::PlayerId& y) {
  return (a == x && b == y) || (a == y && b == x);
}

}  // namespace lumen_tally
