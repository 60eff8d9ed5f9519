#pragma once
// The identity of GoalContextState, the state of the "goal_context" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct GoalContextState;

LUMEN_TALLY_NODE_STATE_TYPE(GoalContextState, "goal_context", "lumen_tally::stats::analysis_graph::nodes::goal_context::GoalContextState");

}  // namespace lumen_tally
