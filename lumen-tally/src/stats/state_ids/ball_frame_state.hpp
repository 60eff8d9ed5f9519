#pragma once
// The identity of BallFrameState, the state of the "ball_frame_state" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct BallFrameState;

LUMEN_TALLY_NODE_STATE_TYPE(BallFrameState, "ball_frame_state", "lumen_tally::stats::calculators::frame_components::BallFrameState");

}  // namespace lumen_tally
