// Kept apart from the kind texts so that only callers ordering real player ids
// need the player-id debug text.
#include "domain/boost_stat_kind.hpp"

#include <string>

namespace lumen_tally {

bool boost_track_before(const trovine::PlayerId& player_a, BoostStatKind kind_a, const trovine::PlayerId& player_b,
                        BoostStatKind kind_b) {
  const std::string a = trovine::debug_string(player_a);
  const std::string b = trovine::debug_string(player_b);
  return boost_track_before(a, kind_a, b, kind_b);
}

}  // namespace lumen_tally
