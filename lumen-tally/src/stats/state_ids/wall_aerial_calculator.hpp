#pragma once
// The identity of WallAerialCalculator, the state of the "wall_aerial" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct WallAerialCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(WallAerialCalculator, "wall_aerial", "lumen_tally::stats::calculators::wall_aerial::WallAerialCalculator");

}  // namespace lumen_tally
