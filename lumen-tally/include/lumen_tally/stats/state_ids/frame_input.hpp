#pragma once
// The identity of FrameInput, the input the driver hands the graph each frame:
// all a node needs to depend on it and to look it up, without its definition.

#include "lumen_tally/stats/analysis_context.hpp"
#include "lumen_tally/stats/state_type_id.hpp"

namespace lumen_tally {

struct FrameInput;

LUMEN_TALLY_INPUT_STATE_TYPE(FrameInput, "lumen_tally::stats::calculators::frame_input::FrameInput");

}  // namespace lumen_tally
