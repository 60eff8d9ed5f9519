#pragma once
// The identity of MatchStatsCalculator, the state of the "match_stats" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct MatchStatsCalculator;

LUMEN_TALLY_NODE_STATE_TYPE(MatchStatsCalculator, "match_stats", "lumen_tally::stats::calculators::match_stats::MatchStatsCalculator");

}  // namespace lumen_tally
