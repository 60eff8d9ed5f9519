#pragma once
// The identity of CenterCalculator, the state of the "center" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct CenterCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(CenterCalculator, "center", "lumen_tally::stats::calculators::center::CenterCalculator");

}  // namespace lumen_tally
