#pragma once
// The identity of StatsProjectionState, the state of the "stats_projection" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct StatsProjectionState;

LUMEN_TALLY_NODE_STATE_TYPE(StatsProjectionState, "stats_projection", "lumen_tally::stats::analysis_graph::nodes::stats_projection::StatsProjectionState");

}  // namespace lumen_tally
