#pragma once
// The identity of StatsTimelineEventsState, the state of the "stats_timeline_events" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct StatsTimelineEventsState;

LUMEN_TALLY_NODE_STATE_TYPE(StatsTimelineEventsState, "stats_timeline_events", "lumen_tally::stats::analysis_graph::nodes::stats_timeline_events::StatsTimelineEventsState");

}  // namespace lumen_tally
