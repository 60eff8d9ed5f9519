#pragma once
// The identity of PassingGoalCalculator, the state of the "passing_goal" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct PassingGoalCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(PassingGoalCalculator, "passing_goal", "lumen_tally::stats::calculators::goal_tags::PassingGoalCalculator");

}  // namespace lumen_tally
