#pragma once
// The identity of StatsTimelineFrameState, the state of the "stats_timeline_frame" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct StatsTimelineFrameState;

LUMEN_TALLY_NODE_STATE_TYPE(StatsTimelineFrameState, "stats_timeline_frame", "lumen_tally::stats::analysis_graph::nodes::stats_timeline_frame::StatsTimelineFrameState");

}  // namespace lumen_tally
