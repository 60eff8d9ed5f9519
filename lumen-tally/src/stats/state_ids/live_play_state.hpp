#pragma once
// The identity of LivePlayState, the state of the "live_play" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct LivePlayState;

LUMEN_TALLY_NODE_STATE_TYPE(LivePlayState, "live_play", "lumen_tally::stats::calculators::live_play::LivePlayState");

}  // namespace lumen_tally
