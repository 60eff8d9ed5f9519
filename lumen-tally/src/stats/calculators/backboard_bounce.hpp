#pragma once
// The backboard bounce state: the moments at which the ball rebounds off the
// backboard that a team attacks, each attributed to the player whose touch
// sent the ball there, detected by the "backboard_bounce_state" node. The
// toucher must stay airborne and off every surface; the rebound is confirmed
// by the ball turning away from the backboard or by the same player touching
// again at the backboard face.
//
// Every test looks at the backboard at positive y: for a touch of team one
// the y values are negated first.

#include <cstdint>
#include <optional>
#include <vector>

#include "lumen_tally/processor/car_hitbox.hpp"
#include "stats/state_ids/backboard_bounce_state.hpp"
#include "trovine/attribute_value.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

inline constexpr float kBackboardAttributionSeconds = 2.5f;
inline constexpr float kBackboardMinBallHeight = 500.0f;
inline constexpr float kBackboardNearY = 4700.0f;          // the ball near the backboard
inline constexpr float kBackboardFaceY = 5000.0f;          // a touch at the backboard face
inline constexpr float kBackboardApproachSpeed = 350.0f;   // previous vy towards the backboard, at least
inline constexpr float kBackboardReboundSpeed = -250.0f;   // current vy away from it, at most

struct PlayerFrame;

struct BackboardBounceEvent {
  trovine::PlayerId player;
  // The toucher's car location at the touch; absent when the touch has none.
  std::optional<trovine::Vector3f> player_position;
  std::uint64_t frame = 0;
  float time = 0;
  bool is_team_0 = false;
  friend bool operator==(const BackboardBounceEvent&, const BackboardBounceEvent&) = default;
};

struct BackboardBounceState {
  // The rebounds of this frame (none or one).
  std::vector<BackboardBounceEvent> events;
  // The most recent rebound since play last stopped.
  std::optional<BackboardBounceEvent> last_bounce;
  friend bool operator==(const BackboardBounceState&, const BackboardBounceState&) = default;
};

// The car (which has a rigid body) stands on a surface: on the ground (20 or
// lower, or its lowest hitbox corner 5 or lower), climbing a wall, or within
// 90 of the ceiling.
bool car_on_surface(const PlayerFrame& player) noexcept;

// The car's hitbox placed in the world: the height of its lowest corner, or
// nothing when a corner is not finite.
std::optional<float> car_hitbox_world_box(const trovine::RigidBody& car, const CarHitbox& hitbox) noexcept;

}  // namespace lumen_tally
