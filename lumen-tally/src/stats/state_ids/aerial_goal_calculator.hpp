#pragma once
// The identity of AerialGoalCalculator, the state of the "aerial_goal" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct AerialGoalCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(AerialGoalCalculator, "aerial_goal", "lumen_tally::stats::calculators::goal_tags::AerialGoalCalculator");

}  // namespace lumen_tally
