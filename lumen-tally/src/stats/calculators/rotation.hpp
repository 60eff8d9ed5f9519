#pragma once
// The rotation calculator: the "rotation" node gives, in every counted frame,
// each player of a full team of two or three a rotation role (first, second,
// third man, or ambiguous) from the order of the players' horizontal
// distances to the ball. The first man is sticky: another player takes the
// mark only after being clearly nearest (by more than 250 uu) for 0.35 s of
// consecutive counted frames.
//
// A counted frame has dt not 0, a ball, live play and no goal. Role spans are
// kept in one state timeline; the first-man changes in a list; each player's
// current role and play depth (behind, level with or ahead of the ball) in a
// map that the touch calculator reads.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/stats/analysis_node.hpp"
#include "stats/calculators/player_state_timeline.hpp"
#include "lumen_tally/stats/records/rotation_role.hpp"
#include "stats/state_ids/rotation_calculator.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

struct BallFrameState;
struct FrameEventsState;
struct FrameInfo;
struct GameplayState;
struct LivePlayState;
struct PlayerFrameState;

using RotationRoleEvent = PlayerStateEvent<RotationRole>;

// One change of a team's first man, fields in the order of its JSON form.
struct FirstManChangeEvent {
  float time = 0.0f;
  std::uint64_t frame = 0;
  bool is_team_0 = false;
  trovine::PlayerId previous_first_man;
  trovine::PlayerId next_first_man;
  friend bool operator==(const FirstManChangeEvent&, const FirstManChangeEvent&) = default;
};

struct PlayerRotationRole {
  RotationRole role = RotationRole::Unknown;
  PlayDepth play_depth = PlayDepth::Unknown;
  friend bool operator==(const PlayerRotationRole&, const PlayerRotationRole&) = default;
};

struct PlayerFrame;

struct RotationCalculator final : SelfStateNode<RotationCalculator> {
 public:
  // ---- The published state

  PlayerStateTimeline<RotationRole> role_timeline;
  // In the order of the changes; only grows.
  std::vector<FirstManChangeEvent> first_man_changes;
  ClosestToBallTracker team_zero_first_man;
  ClosestToBallTracker team_one_first_man;
  // Each player's role and play depth as last set, by the player state's
  // slot (PlayerFrame::slot); never cleared. A slot without one holds the
  // unknown role.
  std::vector<PlayerRotationRole> roles_by_slot;

  // ---- Configuration

  // Half-width of the band along the long axis in which a player is level
  // with the ball, uu.
  float play_depth_margin = 150.0f;
  // The nearest player is clearly nearest only when the second nearest is
  // more than this much farther, uu.
  float first_man_clear_gap = 250.0f;
  // How long a challenger must stay clearly nearest to take the mark, s.
  float first_man_switch_time = 0.35f;
  // First-man spans at most this far apart are one stint (read by the
  // stats projection), s.
  float first_man_stint_gap = 0.35f;

  // ---- The node

  std::span<const NodeOutput> outputs() const override;
  std::vector<NodeDependency> dependencies() const override;
  // Looks the inputs up in dependency order and runs update_frame; a missing
  // input fails the frame and changes nothing.
  Status evaluate(const AnalysisContext& context) override;
  // Closes every open role span.
  Status finish(const AnalysisContext& context) override;

  void update_frame(const FrameInfo& info, const GameplayState& gameplay, const BallFrameState& ball,
                    const PlayerFrameState& players, const FrameEventsState& frame_events,
                    const LivePlayState& live_play);

  // The role of the slot's player; for a slot without one (kNoPlayerSlot
  // included) the role is unknown, and so is its depth.
  PlayerRotationRole role_of(std::uint32_t slot) const noexcept;

 private:
  struct Candidate {
    const PlayerFrame* entry = nullptr;
    std::uint32_t slot = 0;
    std::uint64_t rank = 0;
    float distance = 0.0f;
    RotationRole role = RotationRole::Ambiguous;
  };

  // `expected_count` is the larger of the team's entries and its player
  // count.
  void team_pass(bool team_zero, const FrameInfo& info, std::uint64_t expected_count,
                 const trovine::Vector3f& ball, const PlayerFrameState& players);
  void role_pass(bool team_zero, ClosestToBallTracker& tracker, const FrameInfo& info, const trovine::Vector3f& ball);
  void no_role_pass(bool team_zero, ClosestToBallTracker& tracker, const PlayerFrameState& players);
  // roles_by_slot[slot], grown to hold it.
  PlayerRotationRole& role_entry(std::uint32_t slot);

  // By slot, 1 when the player's role span is closed and its role unknown
  // (as this calculator last left them).
  std::vector<std::uint8_t> roleless_by_slot_;
  // The frame's demolished players and one team's candidates: short lists
  // whose storage is reused from frame to frame.
  std::vector<trovine::PlayerId> demolished_;
  std::vector<Candidate> candidates_;
};

}  // namespace lumen_tally
