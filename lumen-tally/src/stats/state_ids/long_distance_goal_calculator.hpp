#pragma once
// The identity of LongDistanceGoalCalculator, the state of the "long_distance_goal" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct LongDistanceGoalCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(LongDistanceGoalCalculator, "long_distance_goal", "lumen_tally::stats::calculators::goal_tags::LongDistanceGoalCalculator");

}  // namespace lumen_tally
