#pragma once
// The identity of FrameInfo, the state of the "frame_info" node:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct FrameInfo;

LUMEN_TALLY_NODE_STATE_TYPE(FrameInfo, "frame_info", "lumen_tally::stats::calculators::frame_components::FrameInfo");

}  // namespace lumen_tally
