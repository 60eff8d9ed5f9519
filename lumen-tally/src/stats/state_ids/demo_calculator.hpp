#pragma once
// The identity of DemoCalculator, the state of the "demo" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct DemoCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(DemoCalculator, "demo", "lumen_tally::stats::calculators::demo::DemoCalculator");

}  // namespace lumen_tally
