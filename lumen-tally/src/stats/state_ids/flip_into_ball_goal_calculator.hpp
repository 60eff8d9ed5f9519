#pragma once
// The identity of FlipIntoBallGoalCalculator, the state of the "flip_into_ball_goal" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct FlipIntoBallGoalCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(FlipIntoBallGoalCalculator, "flip_into_ball_goal", "lumen_tally::stats::calculators::goal_tags::FlipIntoBallGoalCalculator");

}  // namespace lumen_tally
