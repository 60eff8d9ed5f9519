#pragma once
// The identity of BumpGoalCalculator, the state of the "bump_goal" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct BumpGoalCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(BumpGoalCalculator, "bump_goal", "lumen_tally::stats::calculators::goal_tags::BumpGoalCalculator");

}  // namespace lumen_tally
