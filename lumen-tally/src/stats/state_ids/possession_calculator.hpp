#pragma once
// The identity of PossessionCalculator, the state of the "possession" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct PossessionCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(PossessionCalculator, "possession", "lumen_tally::stats::calculators::possession::PossessionCalculator");

}  // namespace lumen_tally
