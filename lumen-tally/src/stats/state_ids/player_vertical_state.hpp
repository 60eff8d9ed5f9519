#pragma once
// The identity of PlayerVerticalState, the state of the "player_vertical_state" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct PlayerVerticalState;

LUMEN_TALLY_NODE_STATE_TYPE(PlayerVerticalState, "player_vertical_state", "lumen_tally::stats::calculators::player_vertical_state::PlayerVerticalState");

}  // namespace lumen_tally
