#pragma once
// Sustained control of the ball by one player, reported by two nodes with
// one event record (BallCarryEvent, continuous_ball_control.hpp):
//   "ball_carry"   BallCarryCalculator   the finished roof carries of the
//                                        continuous ball control state;
//   "air_dribble"  AirDribbleCalculator  repeated touches of one player
//                                        while the ball stays in the air,
//                                        built from the touch calculator's
//                                        classified touches.

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "lumen_tally/stats/analysis_node.hpp"
#include "stats/calculators/continuous_ball_control.hpp"
#include "stats/state_ids/air_dribble_calculator.hpp"
#include "stats/state_ids/ball_carry_calculator.hpp"
#include "trovine/attribute_value.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

struct TouchEvent;

// "carry", "air_dribble"; "ground_to_air", "wall_to_air".
std::string_view ball_carry_kind_text(BallCarryKind kind) noexcept;
std::string_view air_dribble_origin_text(AirDribbleOrigin origin) noexcept;

inline constexpr float kAirDribbleAirHeight = 300.0f;       // an air touch's ball height, at least
inline constexpr float kAirDribbleMinBallHeight = 110.0f;   // the ball sinking to this breaks the chain
inline constexpr float kAirDribbleMaxTouchGapSeconds = 3.0f;
inline constexpr std::uint32_t kAirDribbleMinTouches = 3;
inline constexpr std::uint32_t kAirDribbleMinAirTouches = 2;
inline constexpr float kAirDribbleMinSeconds = 0.65f;
inline constexpr float kAirDribbleWallMinHeight = 120.0f;
inline constexpr float kAirDribbleWallAbsX = 3200.0f;
inline constexpr float kAirDribbleWallAbsY = 4600.0f;

// "wall_to_air" for a car at height ≥ 120 near a side wall (|x| ≥ 3200) or
// a back wall (|y| ≥ 4600) at the first touch; "ground_to_air" otherwise.
AirDribbleOrigin air_dribble_origin_of(const trovine::Vector3f& first_car_position) noexcept;

struct BallCarryCalculator final : SelfStateNode<BallCarryCalculator> {
 public:
  // One carry per finished span, in closing order; only grows.
  std::vector<BallCarryEvent> events;
  std::uint64_t taken_spans = 0;

  std::span<const NodeOutput> outputs() const override;
  std::vector<NodeDependency> dependencies() const override;
  // Takes the spans closed since the previous call.
  Status evaluate(const AnalysisContext& context) override;
  // The same as evaluate: picks up the span the state closed in its finish.
  Status finish(const AnalysisContext& context) override;

  void take_spans(const ContinuousBallControlState& control);
};

// The sequence being built.
struct AirDribbleSequence {
  trovine::PlayerId player;
  bool is_team_0 = false;
  std::uint64_t first_frame = 0;
  std::uint64_t last_frame = 0;
  float first_time = 0;
  float last_time = 0;
  trovine::Vector3f first_position;
  trovine::Vector3f last_position;
  float path_distance = 0;
  float horizontal_gap_sum = 0;
  float vertical_gap_sum = 0;
  std::uint32_t touch_count = 0;
  std::uint32_t air_touch_count = 0;
  float lowest_ball_height = std::numeric_limits<float>::infinity();
  friend bool operator==(const AirDribbleSequence&, const AirDribbleSequence&) = default;
};

struct AirDribbleCalculator final : SelfStateNode<AirDribbleCalculator> {
 public:
  // In closing order; only grows.
  std::vector<BallCarryEvent> events;
  std::uint64_t consumed_touches = 0;
  std::optional<AirDribbleSequence> active;

  std::span<const NodeOutput> outputs() const override;
  std::vector<NodeDependency> dependencies() const override;
  Status evaluate(const AnalysisContext& context) override;
  // Closes the active sequence.
  Status finish(const AnalysisContext& context) override;

  void update_frame(std::uint64_t frame_number, const std::optional<trovine::RigidBody>& ball, bool live,
                    std::span<const TouchEvent> touches);
  // Ends the active sequence, keeping it as an air dribble when it
  // qualifies.
  void close_sequence();

 private:
  void take_touch(const TouchEvent& touch);
};

}  // namespace lumen_tally
