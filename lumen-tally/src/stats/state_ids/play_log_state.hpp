#pragma once
// The identity of PlayLogState, the state of the "play_log" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct PlayLogState;

LUMEN_TALLY_NODE_STATE_TYPE(PlayLogState, "play_log", "lumen_tally::stats::analysis_graph::nodes::play_log::PlayLogState");

}  // namespace lumen_tally
