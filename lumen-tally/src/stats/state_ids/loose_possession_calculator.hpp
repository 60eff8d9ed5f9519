#pragma once
// The identity of LoosePossessionCalculator, the state of the "loose_possession" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct LoosePossessionCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(LoosePossessionCalculator, "loose_possession", "lumen_tally::stats::calculators::loose_possession::LoosePossessionCalculator");

}  // namespace lumen_tally
