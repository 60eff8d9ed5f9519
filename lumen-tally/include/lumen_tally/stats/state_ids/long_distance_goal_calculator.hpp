#pragma once
// The identity of LongDistanceGoalCalculator, the state of the "long_distance_goal" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct LongDistanceGoalCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(LongDistanceGoalCalculator, "long_distance_goal", "lumen_tally::stats::calculators::goal_tags::LongDistanceGoalCalculator");

inline Result<const LongDistanceGoalCalculator*> get_state_long_distance_goal_calculator(const AnalysisContext& c) { return get_state<LongDistanceGoalCalculator>(c); }

}  // namespace lumen_tally
