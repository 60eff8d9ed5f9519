#pragma once
// Player possession: the "player_possession" node follows the possessing
// player named by the shared possession tracker and records one span per
// stretch in which the same player keeps control during live play. A break
// shorter than the 2 s merge gap is bridged when the same player takes
// control again (the break is not counted). While a span is open the node
// counts the player's distinct touches (aerial and wall ones apart), the
// ball's travel toward and away from the opponent's goal, the time close to
// the ball and the time carrying it. The figures written are those saved at
// the player's latest touch; spans with fewer than two touches are dropped.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "lumen_tally/stats/analysis_node.hpp"
#include "stats/state_ids/player_possession_calculator.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

struct BallFrameState;
struct FrameInfo;
struct PlayerFrameState;
struct PossessionState;
struct TouchRecord;

struct PlayerPossessionEvent {
  trovine::PlayerId player_id;
  bool is_team_0 = false;
  std::uint64_t start_frame = 0;
  std::uint64_t end_frame = 0;
  float start_time = 0.0f;
  float end_time = 0.0f;
  float duration = 0.0f;
  std::uint32_t touch_count = 0;
  std::uint32_t aerial_touch_count = 0;
  std::uint32_t wall_touch_count = 0;
  float advance_distance = 0.0f;
  float retreat_distance = 0.0f;
  float carry_time = 0.0f;
  // No rule adds to the two air-dribble figures: they stay 0.
  float air_dribble_time = 0.0f;
  std::uint32_t carry_count = 0;
  std::uint32_t air_dribble_count = 0;
  float close_time = 0.0f;
  bool sustained_control = false;
  std::optional<std::string_view> start_field_third;
  std::optional<std::string_view> end_field_third;
  friend bool operator==(const PlayerPossessionEvent&, const PlayerPossessionEvent&) = default;
};

// The sums that keep growing while a span is open; saved at each touch.
struct PlayerPossessionSums {
  float duration = 0.0f;
  float close_time = 0.0f;
  float advance_distance = 0.0f;
  float retreat_distance = 0.0f;
  float carry_time = 0.0f;
  float air_dribble_time = 0.0f;
  friend bool operator==(const PlayerPossessionSums&, const PlayerPossessionSums&) = default;
};

struct PlayerPossessionSpan {
  // The saved figures (the sums as of the latest touch) and the counts.
  PlayerPossessionEvent event;
  std::optional<float> first_touch_time;
  std::optional<float> last_touch_time;
  PlayerPossessionSums running;
  bool carrying = false;
  friend bool operator==(const PlayerPossessionSpan&, const PlayerPossessionSpan&) = default;
};

inline constexpr float kPlayerPossessionMergeGap = 2.0f;
inline constexpr float kPlayerPossessionControlReach = 2500.0f;

// Whether a car at this position is on a wall (side walls, or the back walls
// beside the goal mouth), from 120 uu up.
bool car_on_wall(float x, float y, float z) noexcept;

struct PlayerPossessionCalculator final : SelfStateNode<PlayerPossessionCalculator> {
  std::vector<PlayerPossessionEvent> events;
  std::optional<PlayerPossessionSpan> current_span;
  std::optional<PlayerPossessionSpan> paused_span;
  float paused_at = 0.0f;
  bool last_ball_present = false;
  float last_ball_y = 0.0f;

  std::span<const NodeOutput> outputs() const override;
  std::vector<NodeDependency> dependencies() const override;
  Status evaluate(const AnalysisContext& context) override;
  // Finalizes the current span, then the paused one.
  Status finish(const AnalysisContext& context) override;

  void update_frame(const FrameInfo& info, const BallFrameState& ball, const PlayerFrameState& players,
                    const PossessionState& possession, std::span<const TouchRecord> touches, bool live);
  // Appends the span's event when it has two touches or more.
  void finalize(std::optional<PlayerPossessionSpan>& span);
};

}  // namespace lumen_tally
