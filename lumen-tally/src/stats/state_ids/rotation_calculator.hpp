#pragma once
// The identity of RotationCalculator, the state of the "rotation" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct RotationCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(RotationCalculator, "rotation", "lumen_tally::stats::calculators::rotation::RotationCalculator");

}  // namespace lumen_tally
