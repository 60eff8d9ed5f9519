#pragma once
// The identity of BeatenToBallCalculator, the state of the "beaten_to_ball" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct BeatenToBallCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(BeatenToBallCalculator, "beaten_to_ball", "lumen_tally::stats::calculators::beaten_to_ball::BeatenToBallCalculator");

}  // namespace lumen_tally
