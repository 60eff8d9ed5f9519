#pragma once
// The identity of TouchState, the state of the "touch_state" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct TouchState;

LUMEN_TALLY_NODE_STATE_TYPE(TouchState, "touch_state", "lumen_tally::stats::calculators::touch_state::TouchState");

}  // namespace lumen_tally
