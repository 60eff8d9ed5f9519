#pragma once
// The identity of OwnHalfGoalCalculator, the state of the "own_half_goal" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct OwnHalfGoalCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(OwnHalfGoalCalculator, "own_half_goal", "lumen_tally::stats::calculators::goal_tags::OwnHalfGoalCalculator");

}  // namespace lumen_tally
