#pragma once
// The identity of HalfFlipCalculator, the state of the "half_flip" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct HalfFlipCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(HalfFlipCalculator, "half_flip", "lumen_tally::stats::calculators::half_flip::HalfFlipCalculator");

}  // namespace lumen_tally
