#pragma once
// The identity of DoubleTapCalculator, the state of the "double_tap" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct DoubleTapCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(DoubleTapCalculator, "double_tap", "lumen_tally::stats::calculators::double_tap::DoubleTapCalculator");

}  // namespace lumen_tally
