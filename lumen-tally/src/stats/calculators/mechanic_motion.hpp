#pragma once
// Motion helpers shared by the ball-play mechanics calculators: the ball's
// gravity-corrected change of velocity over a frame, the velocity to keep for
// the next frame, unit vectors that are zero when degenerate, and a car's
// axes from its rotation, the unit clamp of the confidence scores, and the
// lookup of a player's frame record.

#include <cmath>
#include <optional>

#include "domain/vector_math.hpp"
#include "trovine/attribute_value.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

struct PlayerFrame;
struct PlayerFrameState;

inline constexpr float kMechanicGravity = 650.0f;

// |v − prev + (0, 0, 650·dt)| with v the ball's velocity (zero when absent);
// 0 without a ball or a previous velocity. A dt below 0 counts as 0.
float gravity_corrected_speed_change(const std::optional<trovine::RigidBody>& ball,
                                     const std::optional<trovine::Vector3f>& previous_velocity, float dt) noexcept;
// The velocity to keep for the next frame: the ball's (zero when absent), or
// nothing without a ball.
std::optional<trovine::Vector3f> remembered_ball_velocity(const std::optional<trovine::RigidBody>& ball) noexcept;

// v / |v|, or the zero vector when 1/|v| is not a finite positive number.
// Inline: the touch calculator asks for it several times a touch.
inline trovine::Vector3f unit_or_zero(const trovine::Vector3f& v) noexcept {
  const float inverse = 1.0f / vec::length(v);
  if (!std::isfinite(inverse) || !(inverse > 0.0f)) return trovine::Vector3f{};
  return vec::scale(v, inverse);
}

// The car's up axis, (0, 0, 1) turned by its rotation (a non-finite or zero
// quaternion counts as the identity), and its forward axis, (1, 0, 0) turned.
trovine::Vector3f car_up_axis(const trovine::RigidBody& car) noexcept;
trovine::Vector3f car_forward_axis(const trovine::RigidBody& car) noexcept;

// v clamped to [0, 1]; NaN gives 0.
constexpr float clamp_unit(float v) noexcept {
  if (!(v > 0.0f)) return 0.0f;
  return v < 1.0f ? v : 1.0f;
}

// The player's record in the frame, or null.
const PlayerFrame* find_player_frame(const PlayerFrameState& players, const trovine::PlayerId& id) noexcept;

}  // namespace lumen_tally
