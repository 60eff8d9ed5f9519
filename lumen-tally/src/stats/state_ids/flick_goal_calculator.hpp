#pragma once
// The identity of FlickGoalCalculator, the state of the "flick_goal" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct FlickGoalCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(FlickGoalCalculator, "flick_goal", "lumen_tally::stats::calculators::goal_tags::FlickGoalCalculator");

}  // namespace lumen_tally
