#pragma once
// The identity of PositioningCalculator, the state of the "positioning" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct PositioningCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(PositioningCalculator, "positioning", "lumen_tally::stats::calculators::positioning::PositioningCalculator");

}  // namespace lumen_tally
