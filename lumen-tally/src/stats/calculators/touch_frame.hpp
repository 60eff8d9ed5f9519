#pragma once
// What the touch calculator's classification and follow-ups share within one
// frame update: the frame's values read once, and the flight geometry.

#include <cmath>
#include <cstdint>

#include "lumen_tally/domain/vector_math.hpp"
#include "lumen_tally/stats/calculators/frame_components.hpp"
#include "lumen_tally/stats/calculators/player_slots.hpp"
#include "lumen_tally/stats/calculators/touch.hpp"
#include "lumen_tally/stats/state_ids/touch_calculator.hpp"
#include "trovine/attribute_value.hpp"

namespace lumen_tally {

inline constexpr float kGravity = 650.0f;
inline constexpr float kHalfGravity = 325.0f;
// The goal mouth at the goal line, for a ball centre.
inline constexpr float kGoalMouthHalfWidth = 1039.125f;
inline constexpr float kGoalMouthLow = -46.375f;
inline constexpr float kGoalMouthHigh = 781.9f;

inline constexpr float kGoalLineY = 5120.0f;

struct TouchCalculator::FrameContext {
  const TouchFrameInputs& inputs;
  std::uint64_t frame_number = 0;
  float time = 0.0f;
  // FrameInfo's dt, not below 0.
  float dt = 0.0f;
  // The ball, or null; its velocity (zero when it has none).
  const trovine::RigidBody* ball = nullptr;
  trovine::Vector3f ball_velocity;
  // The ball speed change of the frame; 0 without a ball or a previous one.
  float speed_change = 0.0f;
  // This frame's touches include both teams.
  bool both_teams_touched = false;

  static FrameContext of(const TouchFrameInputs& inputs);
};

// The player's record in the frame, or null.
inline const PlayerFrame* find_player(const PlayerFrameState& players, const trovine::PlayerId& id) {
  for (const PlayerFrame& p : players.players) {
    if (calculators_detail::same_player_id(p.player_id, id)) return &p;
  }
  return nullptr;
}

// The direction of v, or the zero vector when v has no usable length.
inline trovine::Vector3f unit_or_zero(const trovine::Vector3f& v) {
  const float reciprocal = 1.0f / vec::length(v);
  if (!std::isfinite(reciprocal) || !(reciprocal > 0.0f)) return {};
  return vec::scale(v, reciprocal);
}

// Whether the ball at p moving at v reaches the goal line y = goal_line
// within [0, max_seconds] inside the goal mouth (under gravity).
inline bool flight_reaches_goal_mouth(const trovine::Vector3f& p, const trovine::Vector3f& v, float goal_line,
                                      float max_seconds) {
  const float s = (goal_line - p.y) / v.y;
  if (!std::isfinite(s) || !(s >= 0.0f) || !(s <= max_seconds)) return false;
  const float x = p.x + v.x * s;
  const float z = p.z + v.z * s - kHalfGravity * (s * s);
  return std::fabs(x) <= kGoalMouthHalfWidth && z >= kGoalMouthLow && z <= kGoalMouthHigh;
}

}  // namespace lumen_tally
