#pragma once
// The identity of HighAerialGoalCalculator, the state of the "high_aerial_goal" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct HighAerialGoalCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(HighAerialGoalCalculator, "high_aerial_goal", "lumen_tally::stats::calculators::goal_tags::HighAerialGoalCalculator");

}  // namespace lumen_tally
