#pragma once
// The identity of OneTimerCalculator, the state of the "one_timer" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct OneTimerCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(OneTimerCalculator, "one_timer", "lumen_tally::stats::calculators::one_timer::OneTimerCalculator");

}  // namespace lumen_tally
