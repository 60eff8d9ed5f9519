#pragma once
// The identity of WavedashCalculator, the state of the "wavedash" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct WavedashCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(WavedashCalculator, "wavedash", "lumen_tally::stats::calculators::wavedash::WavedashCalculator");

}  // namespace lumen_tally
