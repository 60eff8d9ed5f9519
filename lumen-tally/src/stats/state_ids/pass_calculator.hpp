#pragma once
// The identity of PassCalculator, the state of the "pass" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct PassCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(PassCalculator, "pass", "lumen_tally::stats::calculators::pass::PassCalculator");

}  // namespace lumen_tally
