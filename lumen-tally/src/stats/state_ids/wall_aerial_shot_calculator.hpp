#pragma once
// The identity of WallAerialShotCalculator, the state of the "wall_aerial_shot" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct WallAerialShotCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(WallAerialShotCalculator, "wall_aerial_shot", "lumen_tally::stats::calculators::wall_aerial_shot::WallAerialShotCalculator");

}  // namespace lumen_tally
