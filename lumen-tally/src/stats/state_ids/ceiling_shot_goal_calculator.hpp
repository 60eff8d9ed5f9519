#pragma once
// The identity of CeilingShotGoalCalculator, the state of the "ceiling_shot_goal" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct CeilingShotGoalCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(CeilingShotGoalCalculator, "ceiling_shot_goal", "lumen_tally::stats::calculators::goal_tags::CeilingShotGoalCalculator");

}  // namespace lumen_tally
