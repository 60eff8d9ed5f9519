#pragma once
// The identity of BackboardCalculator, the state of the "backboard" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct BackboardCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(BackboardCalculator, "backboard", "lumen_tally::stats::calculators::backboard::BackboardCalculator");

}  // namespace lumen_tally
