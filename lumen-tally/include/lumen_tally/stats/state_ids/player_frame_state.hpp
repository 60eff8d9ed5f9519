#pragma once
// The identity of PlayerFrameState, the state of the "player_frame_state" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct PlayerFrameState;

LUMEN_TALLY_NODE_STATE_TYPE(PlayerFrameState, "player_frame_state", "lumen_tally::stats::calculators::frame_components::PlayerFrameState");

}  // namespace lumen_tally
