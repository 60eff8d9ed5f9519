#pragma once
// The double tap calculator: the "double_tap" node arms a pending double tap
// for the player a backboard hit is attributed to (unless that player was on
// the ground), drops it when the player lands, reaches a wall or the
// ceiling, or play stops, and resolves it at the first touch at or after the
// hit: a double tap when that touch is the same player's and sends the ball
// on a straight line into the attacked goal mouth; otherwise the pending hit
// is dropped. A pending hit has no time limit of its own.
//
// The calculator is its own published state and keeps no counters: the
// module records count its events and the double_tap module writes them.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/stats/analysis_node.hpp"
#include "stats/state_ids/double_tap_calculator.hpp"
#include "trovine/attribute_value.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

struct BackboardBounceState;
struct BallFrameState;
struct PlayerFrameState;
struct TouchRecord;
struct TouchState;

// A backboard hit by a player whose reported position is this high or lower
// does not arm.
inline constexpr float kDoubleTapGroundHeight = 20.0f;

// An armed backboard hit.
struct PendingDoubleTap {
  trovine::PlayerId player;
  std::uint64_t backboard_frame = 0;
  float backboard_time = 0.0f;
  bool is_team_0 = false;
  friend bool operator==(const PendingDoubleTap&, const PendingDoubleTap&) = default;
};

// One double tap, fields in the order of its JSON form.
struct DoubleTapEvent {
  float time = 0.0f;        // of the follow-up touch
  std::uint64_t frame = 0;  // of the follow-up touch
  trovine::PlayerId player;
  // The touch record's car location; absent when the touch has none.
  std::optional<trovine::Vector3f> player_position;
  bool is_team_0 = false;
  float backboard_time = 0.0f;
  std::uint64_t backboard_frame = 0;
  friend bool operator==(const DoubleTapEvent&, const DoubleTapEvent&) = default;
};

// Whether the ball, carried on in a straight line from `ball` with its
// velocity (zero when absent), crosses the goal line that the team attacks
// inside the goal mouth, at a time not before now.
bool double_tap_trajectory_on_target(const trovine::RigidBody& ball, bool team_zero_attacks) noexcept;

struct DoubleTapCalculator final : SelfStateNode<DoubleTapCalculator> {
 public:
  // In order of detection; only grows.
  std::vector<DoubleTapEvent> events;
  // At most one armed hit per player.
  PlayerMap<PendingDoubleTap> pending;

  std::span<const NodeOutput> outputs() const override;
  std::vector<NodeDependency> dependencies() const override;
  Status evaluate(const AnalysisContext& context) override;

  void update_frame(const BallFrameState& ball, const PlayerFrameState& players, const TouchState& touches,
                    const BackboardBounceState& bounces, bool live);

 private:
  void cancel_landed(const PlayerFrameState& players);
  void resolve(const TouchRecord& touch, const BallFrameState& ball);
};

}  // namespace lumen_tally
