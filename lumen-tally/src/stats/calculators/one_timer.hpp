#pragma once
// The one-timer calculator: the "one_timer" node marks completed passes
// whose receiving touch sends the ball fast and straight at the opponent's
// goal. It examines each pass of the pass calculator once, in the frame the
// pass is recorded, against the ball's velocity right after the touch.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "lumen_tally/stats/analysis_node.hpp"
#include "stats/state_ids/one_timer_calculator.hpp"
#include "trovine/attribute_value.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

struct BallFrameState;
struct FrameInfo;
struct LivePlayState;
struct PassEvent;

inline constexpr float kOneTimerMinBallSpeed = 1000.0f;
inline constexpr float kOneTimerMinGoalAlignment = 0.65f;
inline constexpr float kOneTimerMaxSecondsToGoalLine = 4.0f;

// One one-timer, fields in the order of its JSON form.
struct OneTimerEvent {
  float time = 0;  // the receiving touch
  std::uint64_t frame = 0;
  trovine::PlayerId player;  // the receiver
  std::optional<trovine::Vector3f> player_position;
  trovine::PlayerId passer;
  std::optional<trovine::Vector3f> passer_position;
  bool is_team_0 = false;
  float pass_start_time = 0;
  std::uint64_t pass_start_frame = 0;
  float pass_duration = 0;
  float pass_travel_distance = 0;
  float pass_advance_distance = 0;
  float ball_speed = 0;
  // Cosine between the ball's velocity and the horizontal direction to the
  // opponent goal's centre.
  float goal_alignment = 0;
  friend bool operator==(const OneTimerEvent&, const OneTimerEvent&) = default;
};

struct OneTimerCalculator final : SelfStateNode<OneTimerCalculator> {
 public:
  // In detection order; only grows.
  std::vector<OneTimerEvent> events;
  // Pass events already examined; never above the pass list's length.
  std::uint64_t examined_passes = 0;

  std::span<const NodeOutput> outputs() const override;
  std::vector<NodeDependency> dependencies() const override;
  Status evaluate(const AnalysisContext& context) override;

  void update_frame(const FrameInfo& info, const BallFrameState& ball, std::span<const PassEvent> passes,
                    const LivePlayState& live_play);
};

}  // namespace lumen_tally
