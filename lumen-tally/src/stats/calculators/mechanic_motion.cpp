/*
 * Supplies per-frame ball and car motion terms in which absent data already has a fixed meaning,
 * so that callers need no checks of their own: a missing velocity counts as zero, a missing ball
 * gives 0 or nothing. The velocity remembered at one frame is the previous velocity that the speed
 * change of the next frame takes.
 */
#include "stats/calculators/mechanic_motion.hpp"

#include <cmath>

#include "domain/vector_math.hpp"
#include "stats/calculators/same_player_id.hpp"
#include "stats/calculators/touch_geometry.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"

namespace lumen_tally {

float gravity_corrected_speed_change(const std::optional<trovine::RigidBody>& ball,
                                     const std::optional<trovine::Vector3f>& previous_velocity, float dt) noexcept {
  if (!ball || !previous_velocity) return 0.0f;
  const trovine::Vector3f v = ball->linear_velocity.value_or(trovine::Vector3f{});
  const float step = dt > 0.0f ? dt : 0.0f;
  // Adding gravity's pull back leaves only what else changed the ball: in free fall over dt 0.1
  // the z velocity drops by 65, 650 * 0.1 restores it and the result is 0.
  return vec::length(vec::add(vec::sub(v, *previous_velocity), trovine::Vector3f{0.0f, 0.0f, kMechanicGravity * step}));
}

std::optional<trovine::Vector3f> remembered_ball_velocity(const std::optional<trovine::RigidBody>& ball) noexcept {
  if (!ball) return std::nullopt;
  return ball->linear_velocity.value_or(trovine::Vector3f{});
}

trovine::Vector3f car_up_axis(const trovine::RigidBody& car) noexcept {
  return rotate_by(car_rotation_or_identity(car.rotation), trovine::Vector3f{0.0f, 0.0f, 1.0f});
}

trovine::Vector3f car_forward_axis(const trovine::RigidBody& car) noexcept {
  return rotate_by(car_rotation_or_identity(car.rotation), trovine::Vector3f{1.0f, 0.0f, 0.0f});
}

const PlayerFrame* find_player_frame(const PlayerFrameState& players, const trovine::PlayerId& id) noexcept {
  for (const PlayerFrame& player : players.players) {
    // The result points into the list itself, so it lasts no longer than the list's elements.
    if (calculators_detail::same_player_id(player.player_id, id)) return &player;
  }
  return nullptr;
}

}  // namespace lumen_tally
