#pragma once
// BallFrameState, the state of the "ball_frame_state" node: the ball of the
// frame, copied from its FrameInput (stats/frame_input.hpp).

#include <optional>

#include "stats/state_ids/ball_frame_state.hpp"
#include "trovine/attribute_value.hpp"

namespace lumen_tally {

struct BallFrameState {
  // Absent when the processor has no ball body for the frame.
  std::optional<trovine::RigidBody> ball;
  friend bool operator==(const BallFrameState&, const BallFrameState&) = default;
};

}  // namespace lumen_tally
