#pragma once
// The identity of GameplayState, the state of the "gameplay_state" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct GameplayState;

LUMEN_TALLY_NODE_STATE_TYPE(GameplayState, "gameplay_state", "lumen_tally::stats::calculators::frame_components::GameplayState");

}  // namespace lumen_tally
