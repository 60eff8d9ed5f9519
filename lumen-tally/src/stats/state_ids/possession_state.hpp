#pragma once
// The identity of PossessionState, the state of the "possession_state" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct PossessionState;

LUMEN_TALLY_NODE_STATE_TYPE(PossessionState, "possession_state", "lumen_tally::stats::calculators::possession_state::PossessionState");

}  // namespace lumen_tally
