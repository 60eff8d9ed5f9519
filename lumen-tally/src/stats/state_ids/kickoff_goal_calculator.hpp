#pragma once
// The identity of KickoffGoalCalculator, the state of the "kickoff_goal" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct KickoffGoalCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(KickoffGoalCalculator, "kickoff_goal", "lumen_tally::stats::calculators::goal_tags::KickoffGoalCalculator");

}  // namespace lumen_tally
