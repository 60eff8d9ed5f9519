#pragma once
// The identity of EmptyNetGoalCalculator, the state of the "empty_net_goal" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct EmptyNetGoalCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(EmptyNetGoalCalculator, "empty_net_goal", "lumen_tally::stats::calculators::goal_tags::EmptyNetGoalCalculator");

}  // namespace lumen_tally
