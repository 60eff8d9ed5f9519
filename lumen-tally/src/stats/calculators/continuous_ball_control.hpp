#pragma once
// Continuous ball control: the stretches of play in which one player carries
// the ball on the roof or the hood of the car, found by the
// "continuous_ball_control" node. Every frame it tests whether the last
// toucher, off the walls, has the ball on the car (ball_on_car of flick.hpp,
// the flick's setup box, with the ball no higher than a carry's), and joins consecutive qualifying frames of
// one player into a span; a span of at least kBallCarryMinSeconds becomes a
// finished carry. The ball carry calculator turns the finished spans into its
// events.

#include <cstdint>
#include <optional>
#include <vector>

#include "stats/state_ids/continuous_ball_control_state.hpp"
#include "trovine/attribute_value.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

inline constexpr float kBallCarryMinSeconds = 1.0f;
// Within the flick's box, a carried ball also rides the car: it is no higher
// than this, nor higher than this above the car (the flick's box also holds
// a ball popped up for the flick).
inline constexpr float kBallCarryMaxBallHeight = 600.0f;
inline constexpr float kBallCarryMaxVerticalGap = 220.0f;

enum class BallCarryKind : std::uint8_t { Carry = 0, AirDribble = 1 };
enum class AirDribbleOrigin : std::uint8_t { GroundToAir = 0, WallToAir = 1 };

// One sustained control sequence (fields in output order).
struct BallCarryEvent {
  trovine::PlayerId player_id;
  bool is_team_0 = false;
  BallCarryKind kind = BallCarryKind::Carry;
  trovine::Vector3f start_position;
  trovine::Vector3f end_position;
  std::uint64_t start_frame = 0;
  std::uint64_t end_frame = 0;
  float start_time = 0;
  float end_time = 0;
  float duration = 0;
  float straight_line_distance = 0;  // horizontal only
  float path_distance = 0;           // three-dimensional
  float average_horizontal_gap = 0;
  float average_vertical_gap = 0;
  float average_speed = 0;
  std::uint32_t touch_count = 0;
  std::uint32_t air_touch_count = 0;
  std::optional<AirDribbleOrigin> air_dribble_origin;
  friend bool operator==(const BallCarryEvent&, const BallCarryEvent&) = default;
};

// The span being extended.
struct BallControlSpan {
  trovine::PlayerId player;
  std::uint64_t start_frame = 0;  // the frame before the first qualifying frame
  std::uint64_t end_frame = 0;
  float start_time = 0;           // first qualifying time − its dt, not below 0
  float end_time = 0;
  trovine::Vector3f start_position;
  trovine::Vector3f end_position;
  float duration = 0;             // sum of the qualifying frames' dt
  float path_distance = 0;
  float horizontal_gap_sum = 0;   // uu·s
  float vertical_gap_sum = 0;     // uu·s
  float speed_sum = 0;            // uu
  std::uint32_t touch_count = 0;
  std::uint32_t air_touch_count = 0;
  bool is_team_0 = false;
  friend bool operator==(const BallControlSpan&, const BallControlSpan&) = default;
};

struct ContinuousBallControlState {
  // The finished carries of the whole replay in closing order; only grows.
  std::vector<BallCarryEvent> spans;
  std::optional<BallControlSpan> active_span;
  friend bool operator==(const ContinuousBallControlState&, const ContinuousBallControlState&) = default;
};

}  // namespace lumen_tally
