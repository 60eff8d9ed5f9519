#pragma once
// The identity of ThreatFeaturesState, the state of the "threat_features" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct ThreatFeaturesState;

LUMEN_TALLY_NODE_STATE_TYPE(ThreatFeaturesState, "threat_features", "lumen_tally::stats::calculators::expected_goals::ThreatFeaturesState");

}  // namespace lumen_tally
