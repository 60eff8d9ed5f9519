#pragma once
// The identity of AirDribbleCalculator, the state of the "air_dribble" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct AirDribbleCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(AirDribbleCalculator, "air_dribble", "lumen_tally::stats::calculators::air_dribble::AirDribbleCalculator");

}  // namespace lumen_tally
