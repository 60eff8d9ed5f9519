#pragma once
// Rushes: the "rush" node finds possession changes won while the ball is
// still in the new attacking team's defensive half, with at least two of its
// players near or ahead of the ball and at least one opponent between the
// ball and its own goal. A rush is recorded once the attacking team has kept
// possession, and that shape, for 0.75 s; its numbers (2 or 3 attackers
// against 1 to 3 defenders) are those of its first frame. "Forward" is y for
// team zero and -y for team one.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "lumen_tally/stats/analysis_node.hpp"
#include "stats/state_ids/rush_calculator.hpp"

namespace lumen_tally {

struct BallFrameState;
struct FrameEventsState;
struct FrameInfo;
struct GameplayState;
struct LivePlayState;
struct PlayerFrameState;
struct PossessionState;

struct RushEvent {
  float start_time = 0.0f;
  std::uint64_t start_frame = 0;
  float end_time = 0.0f;
  std::uint64_t end_frame = 0;
  bool is_team_0 = false;
  std::uint64_t attackers = 0;
  std::uint64_t defenders = 0;
  friend bool operator==(const RushEvent&, const RushEvent&) = default;
};

struct ActiveRush {
  RushEvent rush;
  bool recorded = false;
  friend bool operator==(const ActiveRush&, const ActiveRush&) = default;
};

// Attackers and defenders of a rush shape, each at most 3.
struct RushShape {
  std::uint64_t attackers = 0;
  std::uint64_t defenders = 0;
  friend bool operator==(const RushShape&, const RushShape&) = default;
};

struct RushCalculator final : SelfStateNode<RushCalculator> {
  std::vector<RushEvent> events;
  std::optional<ActiveRush> active_rush;
  float max_ball_forward = -128.0f;
  float attacker_max_behind_ball = 900.0f;
  float defender_min_ahead_of_ball = 150.0f;
  float min_rush_duration = 0.75f;

  std::span<const NodeOutput> outputs() const override;
  std::vector<NodeDependency> dependencies() const override;
  Status evaluate(const AnalysisContext& context) override;
  // Drops a rush not recorded yet.
  Status finish(const AnalysisContext& context) override;

  void update_frame(const FrameInfo& info, const GameplayState& gameplay, const BallFrameState& ball,
                    const PlayerFrameState& players, const FrameEventsState& frame_events,
                    const PossessionState& possession, const LivePlayState& live);
  // The shape for the possessing team, or nothing when it is no rush.
  std::optional<RushShape> shape_for(bool team_zero, const BallFrameState& ball, const PlayerFrameState& players,
                                     const FrameEventsState& frame_events) const;
};

// The kickoff reset of live play: not in the post-goal state, and either the
// countdown runs or the ball has not been hit yet.
bool live_play_reset_holds(const GameplayState& gameplay) noexcept;

}  // namespace lumen_tally
