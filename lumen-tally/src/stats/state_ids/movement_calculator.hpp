#pragma once
// The identity of MovementCalculator, the state of the "movement" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct MovementCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(MovementCalculator, "movement", "lumen_tally::stats::calculators::movement::MovementCalculator");

}  // namespace lumen_tally
