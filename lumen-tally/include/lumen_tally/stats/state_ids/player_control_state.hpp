#pragma once
// The identity of PlayerControlState, the state of the "player_control_state" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct PlayerControlState;

LUMEN_TALLY_NODE_STATE_TYPE(PlayerControlState, "player_control_state", "lumen_tally::stats::calculators::frame_components::PlayerControlState");

}  // namespace lumen_tally
