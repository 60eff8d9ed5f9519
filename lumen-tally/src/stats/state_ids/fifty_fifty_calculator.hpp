#pragma once
// The identity of FiftyFiftyCalculator, the state of the "fifty_fifty" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct FiftyFiftyCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(FiftyFiftyCalculator, "fifty_fifty", "lumen_tally::stats::calculators::fifty_fifty::FiftyFiftyCalculator");

}  // namespace lumen_tally
