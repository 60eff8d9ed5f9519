#pragma once
// The identity of HalfVolleyCalculator, the state of the "half_volley" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct HalfVolleyCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(HalfVolleyCalculator, "half_volley", "lumen_tally::stats::calculators::half_volley::HalfVolleyCalculator");

}  // namespace lumen_tally
