#pragma once
// The goal mouth at the goal line, for a ball centre: the touch calculator's
// shot flights and the double tap's second touch count as on target inside it.

namespace lumen_tally {

inline constexpr float kGoalMouthHalfWidth = 1039.125f;
inline constexpr float kGoalMouthLow = -46.375f;
inline constexpr float kGoalMouthHigh = 781.9f;

}  // namespace lumen_tally
