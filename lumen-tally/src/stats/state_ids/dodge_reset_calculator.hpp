#pragma once
// The identity of DodgeResetCalculator, the state of the "dodge_reset" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct DodgeResetCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(DodgeResetCalculator, "dodge_reset", "lumen_tally::stats::calculators::dodge_reset::DodgeResetCalculator");

}  // namespace lumen_tally
