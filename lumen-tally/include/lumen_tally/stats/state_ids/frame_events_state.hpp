#pragma once
// The identity of FrameEventsState, the state of the "frame_events_state" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct FrameEventsState;

LUMEN_TALLY_NODE_STATE_TYPE(FrameEventsState, "frame_events_state", "lumen_tally::stats::calculators::frame_components::FrameEventsState");

}  // namespace lumen_tally
