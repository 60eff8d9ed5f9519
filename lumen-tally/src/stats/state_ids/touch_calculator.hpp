#pragma once
// The identity of TouchCalculator, the state of the "touch" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct TouchCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(TouchCalculator, "touch", "lumen_tally::stats::calculators::touch::TouchCalculator");

}  // namespace lumen_tally
