#pragma once
// What the touch calculator's classification and follow-ups share within one
// frame update: the frame's values read once, and the flight geometry.

#include <cmath>
#include <cstdint>

#include "domain/vector_math.hpp"
#include "stats/calculators/mechanic_motion.hpp"
#include "stats/calculators/touch.hpp"
#include "stats/state_ids/touch_calculator.hpp"
#include "trovine/attribute_value.hpp"
#include "goal_mouth.hpp"

namespace lumen_tally {

inline constexpr float kGravity = 650.0f;
inline constexpr float kHalfGravity = 325.0f;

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
