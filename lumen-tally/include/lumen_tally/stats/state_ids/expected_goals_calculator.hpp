#pragma once
// The identity of ExpectedGoalsCalculator, the state of the "expected_goals" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct ExpectedGoalsCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(ExpectedGoalsCalculator, "expected_goals", "lumen_tally::stats::calculators::expected_goals::ExpectedGoalsCalculator");

}  // namespace lumen_tally
