#pragma once
// The dodge reset calculator: the "dodge_reset" node records every dodge
// refresh of a car, decides whether it happened on the ball (a flip reset),
// follows each on-ball reset in a ledger until it is resolved, and
// recognises the use of a reset: the player dodges and touches the ball
// again before landing. Replays without the dodge-refresh counter get their
// on-ball resets inferred from touches under the car.
//
// Each pending reset ends in exactly one outcome: used or expired (by a
// touch), superseded (a newer on-ball reset of the same player), landed,
// goal_scored or play_ended, or replay_ended at finish. Unlike most
// calculators the node works in every frame, live play or not.
//
// The calculator is its own published state and keeps three lists that only
// grow: one DodgeResetEvent per refresh (the "dodge_reset" module), one
// FlipResetEvent per confirmed use (the "flip_reset" module), and one
// ResolvedFlipReset per resolved on-ball reset (read by the stats
// projection).

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/stats/analysis_node.hpp"
#include "stats/calculators/car_mechanics.hpp"
#include "stats/state_ids/dodge_reset_calculator.hpp"
#include "trovine/attribute_value.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

struct FrameInfo;
struct BallFrameState;
struct PlayerFrameState;
struct FrameEventsState;
struct TouchState;
struct LivePlayState;
struct TouchRecord;

// ---- Thresholds

// On the ball: both airborne, close, the ball under the car.
inline constexpr float kResetBallMinHeight = 80.0f;
inline constexpr float kResetCarMinHeight = 95.0f;
inline constexpr float kResetMaxDistance = 180.0f;
inline constexpr float kResetMaxLocalZ = 140.0f;
// An inferred reset: a close touch with the ball under the car's hitbox.
inline constexpr float kResetInferredMaxGap = 25.0f;
inline constexpr float kResetInferredMaxLocalXY = 240.0f;
inline constexpr float kResetInferredMaxLocalZ = 10.0f;
// The contact that gave the reset is not its use.
inline constexpr float kResetContactWindow = 0.05f;
// A reset unused this long after it expires.
inline constexpr float kResetUseWindow = 2.0f;
// After the dodge start, a touch this soon uses the reset.
inline constexpr float kResetDodgeToTouch = 0.35f;
// ... or this soon after the latest dodge-active frame.
inline constexpr float kResetDodgeActiveToTouch = 0.25f;
// A remembered touch is this old at most when a dodge start checks it.
inline constexpr float kResetTouchBeforeDodge = 0.25f;
inline constexpr float kResetLandedHeight = 80.0f;
inline constexpr float kResetSameTime = 1.1920929e-7f;
inline constexpr float kRecentResetWindow = 10.0f;

// ---- Records

// How a pending on-ball reset ended, in its stored order.
enum class FlipResetOutcome : std::uint8_t { Used, Landed, Expired, Superseded, PlayEnded, GoalScored, ReplayEnded };
// "used", "landed", "expired", "superseded", "play_ended", "goal_scored",
// "replay_ended"; "unknown" for a byte that names no variant.
std::string_view flip_reset_outcome_text(FlipResetOutcome outcome) noexcept;

// One dodge refresh, fields in the order of its JSON form.
struct DodgeResetEvent {
  float time = 0.0f;
  std::uint64_t frame = 0;
  trovine::PlayerId player;
  // The refresh record's (the touch's car location for an inferred reset).
  std::optional<trovine::Vector3f> player_position;
  bool is_team_0 = false;
  // The replay's dodge-refresh counter; 0 for an inferred reset.
  std::int32_t counter_value = 0;
  bool on_ball = false;  // a flip reset
  bool used = false;
  // Set when an on-ball reset is resolved; never for an off-ball refresh.
  std::optional<FlipResetOutcome> outcome;
  std::optional<float> time_to_use;  // with outcome used
  friend bool operator==(const DodgeResetEvent&, const DodgeResetEvent&) = default;
};

// One confirmed use of a flip reset, fields in the order of its JSON form.
struct FlipResetEvent {
  float time = 0.0f;  // the using touch
  std::uint64_t frame = 0;
  float reset_time = 0.0f;
  std::uint64_t reset_frame = 0;
  trovine::PlayerId player;
  std::optional<trovine::Vector3f> player_position;  // of the using touch
  bool is_team_0 = false;
  std::int32_t counter_value = 0;
  float time_since_reset = 0.0f;
  friend bool operator==(const FlipResetEvent&, const FlipResetEvent&) = default;
};

// An on-ball reset not resolved yet.
struct PendingFlipReset {
  trovine::PlayerId player;
  std::optional<trovine::Vector3f> player_position;
  std::uint64_t reset_frame = 0;
  float reset_time = 0.0f;
  std::int32_t counter_value = 0;
  bool is_team_0 = false;
  std::size_t event_index = 0;  // its DodgeResetEvent in dodge_reset_events
  friend bool operator==(const PendingFlipReset&, const PendingFlipReset&) = default;
};

// A player's latest touch while a reset is pending.
struct PendingResetTouch {
  // The touch's car location, else the car's location in that frame.
  std::optional<trovine::Vector3f> player_position;
  std::uint64_t frame = 0;
  float time = 0.0f;
  bool is_team_0 = false;
  bool dodge_active = false;
  friend bool operator==(const PendingResetTouch&, const PendingResetTouch&) = default;
};

// One resolved on-ball reset.
struct ResolvedFlipReset {
  trovine::PlayerId player;
  std::optional<float> time_to_use;  // only for outcome used
  std::uint64_t frame = 0;           // of the resolution
  float time = 0.0f;
  std::uint64_t reset_frame = 0;
  float reset_time = 0.0f;
  std::int32_t counter_value = 0;
  bool is_team_0 = false;
  FlipResetOutcome outcome = FlipResetOutcome::Used;
  friend bool operator==(const ResolvedFlipReset&, const ResolvedFlipReset&) = default;
};

// The states one frame update reads.
struct DodgeResetFrameInputs {
  const FrameInfo& info;
  const BallFrameState& ball;
  const PlayerFrameState& players;
  const FrameEventsState& events;
  const TouchState& touches;
  const LivePlayState& live_play;
};

struct DodgeResetCalculator final : SelfStateNode<DodgeResetCalculator> {
 public:
  // ---- The published state

  // Time and frame of the latest evaluated frame.
  std::optional<std::pair<float, std::uint64_t>> latest_frame;
  std::vector<DodgeResetEvent> dodge_reset_events;
  std::vector<FlipResetEvent> flip_reset_events;
  std::vector<ResolvedFlipReset> resolved_resets;
  // (reset frame, reset time) of the resolved resets in order of
  // resolution; trimmed to the window when every pending reset is resolved
  // at once.
  std::deque<std::pair<std::uint64_t, float>> recent_resets;
  float recent_reset_window = kRecentResetWindow;
  float latest_reset_time = 0.0f;  // largest reset time added to recent_resets
  bool any_recent_reset = false;
  // At most one per player, in the order they were opened.
  std::vector<PendingFlipReset> pending_resets;
  PlayerMap<float> dodge_start_since_reset;
  PlayerMap<PendingResetTouch> touch_since_reset;
  // By slot (PlayerFrame::slot); absent before the player's first dodge.
  std::vector<std::optional<float>> last_dodge_active_time;
  DodgeFlags previous_dodge_active;
  std::optional<bool> previous_live_play;

  // ---- The node

  std::span<const NodeOutput> outputs() const override;
  std::vector<NodeDependency> dependencies() const override;
  // Looks the inputs up in dependency order and runs update_frame; a missing
  // input fails the frame and changes nothing.
  Status evaluate(const AnalysisContext& context) override;
  // Every pending reset resolved as replay_ended at the latest frame.
  Status finish(const AnalysisContext& context) override;

  void update_frame(const DodgeResetFrameInputs& in);
  void finish_replay();

  const PendingFlipReset* pending_reset_of(const trovine::PlayerId& player) const noexcept;

 private:
  void resolve(const trovine::PlayerId& player, FlipResetOutcome outcome, float time, std::uint64_t frame,
               std::optional<float> time_to_use);
  void resolve_all(FlipResetOutcome outcome, float time, std::uint64_t frame);
  // The use check of a remembered touch against the player's pending reset,
  // measured from `reference`: true when it resolved the reset (used or
  // expired).
  bool check_use(const trovine::PlayerId& player, const PendingResetTouch& touch, float reference);
  // Whether a touch at this time counts after the dodge start at `dodge_start`.
  bool counts_after_dodge(const PlayerFrameState& players, const trovine::PlayerId& player, float touch_time,
                          float dodge_start) const;
  void open_reset(PendingFlipReset reset);
  void process_refreshes(const DodgeResetFrameInputs& in, std::vector<bool>& consumed);
  void process_touches(const DodgeResetFrameInputs& in, const std::vector<bool>& consumed);
};

}  // namespace lumen_tally
