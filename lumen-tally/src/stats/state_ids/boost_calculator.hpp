#pragma once
// The identity of BoostCalculator, the state of the "boost" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct BoostCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(BoostCalculator, "boost", "lumen_tally::stats::calculators::boost::BoostCalculator");

}  // namespace lumen_tally
