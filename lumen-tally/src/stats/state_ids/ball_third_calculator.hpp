#pragma once
// The identity of BallThirdCalculator, the state of the "ball_third" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct BallThirdCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(BallThirdCalculator, "ball_third", "lumen_tally::stats::calculators::ball_third::BallThirdCalculator");

}  // namespace lumen_tally
