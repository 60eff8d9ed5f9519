#pragma once
// The identity of DemoGoalCalculator, the state of the "demo_goal" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct DemoGoalCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(DemoGoalCalculator, "demo_goal", "lumen_tally::stats::calculators::goal_tags::DemoGoalCalculator");

}  // namespace lumen_tally
