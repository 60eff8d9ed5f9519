#pragma once
// The identity of PowerslideCalculator, the state of the "powerslide" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct PowerslideCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(PowerslideCalculator, "powerslide", "lumen_tally::stats::calculators::powerslide::PowerslideCalculator");

}  // namespace lumen_tally
