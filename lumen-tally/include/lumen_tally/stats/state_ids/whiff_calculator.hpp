#pragma once
// The identity of WhiffCalculator, the state of the "whiff" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct WhiffCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(WhiffCalculator, "whiff", "lumen_tally::stats::calculators::whiff::WhiffCalculator");

}  // namespace lumen_tally
