#pragma once
// The identity of CeilingShotCalculator, the state of the "ceiling_shot" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct CeilingShotCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(CeilingShotCalculator, "ceiling_shot", "lumen_tally::stats::calculators::ceiling_shot::CeilingShotCalculator");

}  // namespace lumen_tally
