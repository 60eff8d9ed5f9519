#pragma once
// The ball on the car's roof or hood, as the carry tracking of the flick
// and the ball-control spans of continuous_ball_control.hpp both see it: the
// ball's height, the horizontal and vertical car-to-ball gaps, and the box of
// the car-to-ball vector (horizontal, with the vertical gap) in the car's
// frame. Apart from the flick calculator, whose per-player caches the
// ball-control spans do not need.

#include <optional>

#include "trovine/attribute_value.hpp"

namespace lumen_tally {

// The gaps when the ball is on the car, else nothing.
struct BallOnCarGaps {
  float horizontal = 0.0f;
  float vertical = 0.0f;
};
std::optional<BallOnCarGaps> ball_on_car(const trovine::Vector3f& ball, const trovine::RigidBody& car) noexcept;

}  // namespace lumen_tally
