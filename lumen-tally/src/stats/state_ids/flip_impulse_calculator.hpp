#pragma once
// The identity of FlipImpulseCalculator, the state of the "dodge" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct FlipImpulseCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(FlipImpulseCalculator, "dodge", "lumen_tally::stats::calculators::flip_impulse::FlipImpulseCalculator");

}  // namespace lumen_tally
