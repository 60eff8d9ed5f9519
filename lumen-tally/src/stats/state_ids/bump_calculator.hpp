#pragma once
// The identity of BumpCalculator, the state of the "bump" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct BumpCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(BumpCalculator, "bump", "lumen_tally::stats::calculators::bump::BumpCalculator");

}  // namespace lumen_tally
