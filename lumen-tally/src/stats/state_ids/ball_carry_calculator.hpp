#pragma once
// The identity of BallCarryCalculator, the state of the "ball_carry" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct BallCarryCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(BallCarryCalculator, "ball_carry", "lumen_tally::stats::calculators::ball_carry::BallCarryCalculator");

}  // namespace lumen_tally
