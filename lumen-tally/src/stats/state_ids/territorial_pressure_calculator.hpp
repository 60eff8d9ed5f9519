#pragma once
// The identity of TerritorialPressureCalculator, the state of the "territorial_pressure" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct TerritorialPressureCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(TerritorialPressureCalculator, "territorial_pressure", "lumen_tally::stats::calculators::territorial_pressure::TerritorialPressureCalculator");

}  // namespace lumen_tally
