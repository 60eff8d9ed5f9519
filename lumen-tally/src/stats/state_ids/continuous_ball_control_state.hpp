#pragma once
// The identity of ContinuousBallControlState, the state of the "continuous_ball_control" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct ContinuousBallControlState;

LUMEN_TALLY_NODE_STATE_TYPE(ContinuousBallControlState, "continuous_ball_control", "lumen_tally::stats::calculators::continuous_ball_control::ContinuousBallControlState");

}  // namespace lumen_tally
