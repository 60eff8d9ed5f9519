#pragma once
// The identity of OneTimerGoalCalculator, the state of the "one_timer_goal" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct OneTimerGoalCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(OneTimerGoalCalculator, "one_timer_goal", "lumen_tally::stats::calculators::goal_tags::OneTimerGoalCalculator");

}  // namespace lumen_tally
