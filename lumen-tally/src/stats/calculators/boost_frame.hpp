#pragma once
// What one frame's boost update reads, shared by the update and the pickup
// detection.

#include "lumen_tally/stats/calculators/boost.hpp"

namespace lumen_tally {

struct BoostFrameContext {
  const FrameInfo& info;
  const PlayerFrameState& players;
  const FrameEventsState& frame_events;
  const PlayerVerticalState& vertical;
  BoostFrameFlags flags;
};

}  // namespace lumen_tally
