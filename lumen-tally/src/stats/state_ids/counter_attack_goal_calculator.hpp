#pragma once
// The identity of CounterAttackGoalCalculator, the state of the "counter_attack_goal" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct CounterAttackGoalCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(CounterAttackGoalCalculator, "counter_attack_goal", "lumen_tally::stats::calculators::goal_tags::CounterAttackGoalCalculator");

}  // namespace lumen_tally
