#pragma once
// The identity of SustainedPressureGoalCalculator, the state of the "sustained_pressure_goal" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct SustainedPressureGoalCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(SustainedPressureGoalCalculator, "sustained_pressure_goal", "lumen_tally::stats::calculators::goal_tags::SustainedPressureGoalCalculator");

}  // namespace lumen_tally
