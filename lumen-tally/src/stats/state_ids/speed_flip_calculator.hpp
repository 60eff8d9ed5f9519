#pragma once
// The identity of SpeedFlipCalculator, the state of the "speed_flip" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct SpeedFlipCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(SpeedFlipCalculator, "speed_flip", "lumen_tally::stats::calculators::speed_flip::SpeedFlipCalculator");

}  // namespace lumen_tally
