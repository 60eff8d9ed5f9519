#pragma once
// The identity of BackboardBounceState, the state of the "backboard_bounce_state" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct BackboardBounceState;

LUMEN_TALLY_NODE_STATE_TYPE(BackboardBounceState, "backboard_bounce_state", "lumen_tally::stats::calculators::backboard_bounce::BackboardBounceState");

}  // namespace lumen_tally
