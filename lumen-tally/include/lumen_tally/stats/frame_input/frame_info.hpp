#pragma once
// FrameInfo, the state of the "frame_info" node: the header of the frame
// being evaluated, copied from its FrameInput (stats/frame_input.hpp).

#include <cstdint>
#include <optional>

#include "lumen_tally/stats/state_ids/frame_info.hpp"

namespace lumen_tally {

// The frame header. `time` and `dt` are always finite and never negative:
// a frame whose replay time is not a finite, non-negative number keeps the
// previous frame's time (0 before any valid time) with dt 0.
struct FrameInfo {
  // The match clock (TAGame.GameEvent_Soccar_TA:SecondsRemaining).
  std::optional<std::int32_t> seconds_remaining;
  // Index of the replay frame being evaluated.
  std::uint64_t frame_number = 0;
  // Replay time of the frame, in seconds.
  float time = 0;
  // Seconds since the previously evaluated frame; 0 on the first frame and
  // when time did not move forward.
  float dt = 0;
  friend bool operator==(const FrameInfo&, const FrameInfo&) = default;
};

}  // namespace lumen_tally
