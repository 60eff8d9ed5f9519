#pragma once
// The identity of RushCalculator, the state of the "rush" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct RushCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(RushCalculator, "rush", "lumen_tally::stats::calculators::rush::RushCalculator");

}  // namespace lumen_tally
