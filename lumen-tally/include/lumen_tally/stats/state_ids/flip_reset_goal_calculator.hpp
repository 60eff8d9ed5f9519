#pragma once
// The identity of FlipResetGoalCalculator, the state of the "flip_reset_goal" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct FlipResetGoalCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(FlipResetGoalCalculator, "flip_reset_goal", "lumen_tally::stats::calculators::goal_tags::FlipResetGoalCalculator");

inline Result<const FlipResetGoalCalculator*> get_state_flip_reset_goal_calculator(const AnalysisContext& c) { return get_state<FlipResetGoalCalculator>(c); }

}  // namespace lumen_tally
