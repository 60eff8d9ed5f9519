#pragma once
// The identity of HalfVolleyGoalCalculator, the state of the "half_volley_goal" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct HalfVolleyGoalCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(HalfVolleyGoalCalculator, "half_volley_goal", "lumen_tally::stats::calculators::goal_tags::HalfVolleyGoalCalculator");

}  // namespace lumen_tally
