#pragma once
// The identity of AirDribbleGoalCalculator, the state of the "air_dribble_goal" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct AirDribbleGoalCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(AirDribbleGoalCalculator, "air_dribble_goal", "lumen_tally::stats::calculators::goal_tags::AirDribbleGoalCalculator");

}  // namespace lumen_tally
