#pragma once
// The identity of FlickCalculator, the state of the "flick" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct FlickCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(FlickCalculator, "flick", "lumen_tally::stats::calculators::flick::FlickCalculator");

}  // namespace lumen_tally
