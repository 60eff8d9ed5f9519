#pragma once
// The identity of BallHalfCalculator, the state of the "ball_half" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct BallHalfCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(BallHalfCalculator, "ball_half", "lumen_tally::stats::calculators::ball_half::BallHalfCalculator");

}  // namespace lumen_tally
