#pragma once
// The identity of ControlledPlayCalculator, the state of the "controlled_play" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct ControlledPlayCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(ControlledPlayCalculator, "controlled_play", "lumen_tally::stats::calculators::controlled_play::ControlledPlayCalculator");

}  // namespace lumen_tally
