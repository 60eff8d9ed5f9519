#pragma once
// Controlled play: the "controlled_play" node finds stretches of live play in
// which one player keeps the ball to himself: a chain of that player's
// touches (at least two, spread over at least a second), with the car within
// reach of the ball for at least 0.75 s. A sequence ends when another player
// touches, live play stops, the owner has not touched for more than 2.5 s,
// or the replay ends; one that does not qualify is dropped.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "lumen_tally/stats/analysis_node.hpp"
#include "stats/state_ids/controlled_play_calculator.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

struct BallFrameState;
struct FrameInfo;
struct PlayerFrameState;
struct TouchRecord;

struct ControlledPlayEvent {
  trovine::PlayerId player_id;
  bool is_team_0 = false;
  std::uint64_t start_frame = 0;
  std::uint64_t end_frame = 0;
  float start_time = 0.0f;
  float end_time = 0.0f;
  float duration = 0.0f;
  std::uint64_t first_touch_frame = 0;
  std::uint64_t last_touch_frame = 0;
  float first_touch_time = 0.0f;
  float last_touch_time = 0.0f;
  std::uint32_t touch_count = 0;
  float close_duration = 0.0f;
  float total_advance_distance = 0.0f;
  friend bool operator==(const ControlledPlayEvent&, const ControlledPlayEvent&) = default;
};

// The open sequence: an event without its duration yet.
using ControlledPlayCandidate = ControlledPlayEvent;

inline constexpr float kControlledPlayTouchSpacing = 0.12f;
inline constexpr float kControlledPlayTimeout = 2.5f;
inline constexpr float kControlledPlayReach = 700.0f;

struct ControlledPlayCalculator final : SelfStateNode<ControlledPlayCalculator> {
  std::vector<ControlledPlayEvent> events;
  std::optional<ControlledPlayCandidate> candidate;
  std::optional<std::array<float, 3>> last_ball_position;

  std::span<const NodeOutput> outputs() const override;
  std::vector<NodeDependency> dependencies() const override;
  Status evaluate(const AnalysisContext& context) override;
  // Closes the open candidate (a qualifying one becomes an event).
  Status finish(const AnalysisContext& context) override;

  void update_frame(const FrameInfo& info, const BallFrameState& ball, const PlayerFrameState& players,
                    std::span<const TouchRecord> touches, bool live);
  // Appends the candidate when it qualifies; no candidate afterwards.
  void finish_candidate();
};

// Two touches over at least 1 s, a duration of at least 1 s and 0.75 s close.
bool controlled_play_qualifies(const ControlledPlayCandidate& candidate) noexcept;

}  // namespace lumen_tally
