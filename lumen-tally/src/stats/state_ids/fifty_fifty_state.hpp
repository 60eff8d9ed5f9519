#pragma once
// The identity of FiftyFiftyState, the state of the "fifty_fifty_state" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct FiftyFiftyState;

LUMEN_TALLY_NODE_STATE_TYPE(FiftyFiftyState, "fifty_fifty_state", "lumen_tally::stats::calculators::fifty_fifty::FiftyFiftyState");

}  // namespace lumen_tally
