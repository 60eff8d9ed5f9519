#pragma once
// The standard arena's dimensions, in unreal units, centred on the kickoff
// spot with z up. Every rule that means the field itself takes its numbers
// from here; a threshold that happens to share a value keeps its own name.
// Kept free of includes: nearly every calculator reads it.

namespace lumen_tally::arena {

// The side walls, at x = ±4096.
inline constexpr float kSideWallX = 4096.0f;
// The back walls, at y = ±5120.
inline constexpr float kBackWallY = 5120.0f;
// The goal lines, in the back walls' plane: team 0 attacks y = +5120.
inline constexpr float kGoalLineY = kBackWallY;
// The ceiling, at z = 2044.
inline constexpr float kCeilingZ = 2044.0f;
// How far each corner begins before the side and back walls would meet,
// along either wall: 1152.
inline constexpr float kCornerInset = 1152.0f;
// The corner planes, |x| + |y| = 8064.
inline constexpr float kCornerPlaneSum = kSideWallX + kBackWallY - kCornerInset;
// The goal mouth's half width, to the inside of the posts: |x| < 892.755.
inline constexpr float kGoalHalfWidth = 892.755f;
// The goal mouth's height, to the underside of the crossbar: 642.775.
inline constexpr float kGoalHeight = 642.775f;
// The four corner big pads, at (±3072, ±4096).
inline constexpr float kCornerBigPadX = 3072.0f;
inline constexpr float kCornerBigPadY = 4096.0f;

}  // namespace lumen_tally::arena
