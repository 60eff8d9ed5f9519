#pragma once
// The identity of KickoffCalculator, the state of the "kickoff" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct KickoffCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(KickoffCalculator, "kickoff", "lumen_tally::stats::calculators::kickoff::KickoffCalculator");

}  // namespace lumen_tally
