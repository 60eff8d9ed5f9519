#pragma once
// The identity of DoubleTapGoalCalculator, the state of the "double_tap_goal" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct DoubleTapGoalCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(DoubleTapGoalCalculator, "double_tap_goal", "lumen_tally::stats::calculators::goal_tags::DoubleTapGoalCalculator");

}  // namespace lumen_tally
