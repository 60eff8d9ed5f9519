#pragma once
// The identity of FlipResetGoalCalculator, the state of the "flip_reset_goal" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct FlipResetGoalCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(FlipResetGoalCalculator, "flip_reset_goal", "lumen_tally::stats::calculators::goal_tags::FlipResetGoalCalculator");

}  // namespace lumen_tally
