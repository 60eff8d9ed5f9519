#pragma once
// The identity of PlayerPossessionCalculator, the state of the "player_possession" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct PlayerPossessionCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(PlayerPossessionCalculator, "player_possession", "lumen_tally::stats::calculators::player_possession::PlayerPossessionCalculator");

}  // namespace lumen_tally
