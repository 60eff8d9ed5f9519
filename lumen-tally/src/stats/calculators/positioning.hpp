#pragma once
// The positioning calculator: the "positioning" node describes every
// player's live-play time as seven state streams: activity (tracked or
// demolished), field third, field half, depth relative to the ball, depth
// role within the team, ball proximity (closest in the team, closest of all,
// farthest in the team) and shadow defence. Thirds, halves and ball depth
// follow the car's straight path over the frame, split where it crossed a
// boundary. It also keeps each player's time integrals of the distances to
// the ball and to the teammates.
//
// A player's depth is the car's y for team zero and −y for team one, so that
// negative depth is toward the player's own goal; the ball's depth for a
// player likewise. Only frames with dt not 0, a ball and live play are
// counted; any other frame with dt not 0 closes every open span.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/stats/analysis_node.hpp"
#include "lumen_tally/stats/frame_input/player_frame_state.hpp"
#include "stats/calculators/player_state_timeline.hpp"
#include "stats/stat_labels.hpp"
#include "stats/state_ids/positioning_calculator.hpp"
#include "trovine/attribute_value.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

struct BallFrameState;
struct FrameEventsState;
struct FrameInfo;
struct GameplayState;
struct LivePlayState;
struct PlayerFrameState;
struct PossessionState;

// PlayerActivityState, FieldThirdState, FieldHalfState, BallDepthState and
// DepthRole are the stored bytes of stat_labels.hpp.
struct BallProximityState {
  bool closest_to_ball_team = false;
  bool closest_to_ball_absolute = false;
  bool farthest_from_ball = false;
  friend bool operator==(const BallProximityState&, const BallProximityState&) = default;
};
// One value; every two states are equal.
enum class ShadowDefenseState : std::uint8_t { Shadowing = 0 };

using PlayerActivityEvent = PlayerStateEvent<PlayerActivityState>;
using FieldThirdEvent = PlayerStateEvent<FieldThirdState>;
using FieldHalfEvent = PlayerStateEvent<FieldHalfState>;
using BallDepthEvent = PlayerStateEvent<BallDepthState>;
using DepthRoleEvent = PlayerStateEvent<DepthRole>;
using BallProximityEvent = PlayerStateEvent<BallProximityState>;
using ShadowDefenseEvent = PlayerStateEvent<ShadowDefenseState>;

// A player's time integrals (uu·s) and the possession times (s) they go with.
struct PositioningDistanceSums {
  float sum_distance_to_teammates = 0.0f;
  float sum_distance_to_ball = 0.0f;
  float sum_distance_to_ball_has_possession = 0.0f;
  float time_has_possession = 0.0f;
  float sum_distance_to_ball_no_possession = 0.0f;
  float time_no_possession = 0.0f;
  friend bool operator==(const PositioningDistanceSums&, const PositioningDistanceSums&) = default;
};

// How a path over one frame divides among zones, in path order; fractions
// of the frame interval. At most three spans (two boundaries crossed).
struct ZoneSpans {
  std::uint8_t count = 0;
  std::array<std::uint8_t, 3> zone{};
  std::array<float, 3> fraction{};
  void push(std::uint8_t z, float f) noexcept {
    zone[count] = z;
    fraction[count] = f;
    ++count;
  }
};

// The zone of q among ascending boundaries (one or two): 0 below the first
// or not a number, 1 from the first up (below the second), 2 from the second up.
std::uint8_t zone_of(float q, std::span<const float> boundaries) noexcept;
// The spans of the straight path q0 -> q1 over the zones of the boundaries.
ZoneSpans path_zone_spans(float q0, float q1, std::span<const float> boundaries) noexcept;

// One player's classification in one counted frame.
struct PositioningFrameSample {
  trovine::PlayerId player;
  std::uint32_t slot = 0;  // the calculator's number for the player
  std::uint64_t rank = 0;  // player order
  ZoneSpans third_segments;
  ZoneSpans half_segments;
  ZoneSpans depth_segments;
  std::optional<trovine::Vector3f> position;
  std::optional<float> distance_to_ball;
  std::optional<float> teammate_distance;
  bool is_team_0 = false;
  bool closest_to_ball_team = false;
  bool closest_to_ball_absolute = false;
  bool farthest_from_ball = false;
  bool shadow_defense = false;
  // 0 tracked, 1 demolished, 2 untracked (no car body, not demolished).
  std::uint8_t activity = 2;
  // 0 the player possesses, 1 another player does, 2 nobody does.
  std::uint8_t possession = 2;
  // A DepthRole, or 255 for none.
  std::uint8_t depth_role = 255;
};

// A closest-to-ball candidate: the player and its distance.
struct ClosestCandidate {
  const trovine::PlayerId* player = nullptr;
  float distance = 0.0f;
};

// The holder keeps the mark until another candidate has been closer by more
// than `margin` for `least_time` of consecutive updates. Returns the index
// of the candidate that counts as closest, or none when no candidate has a
// finite distance (the tracker is then unchanged).
std::optional<std::size_t> update_closest_tracker(ClosestToBallTracker& tracker,
                                                  std::span<const ClosestCandidate> candidates, float dt,
                                                  float margin, float least_time);

struct PlayerFrame;

struct PositioningCalculator final : SelfStateNode<PositioningCalculator> {
 public:
  // ---- Configuration

  float role_depth_margin = 236.0f;
  float level_with_ball_margin = 150.0f;
  float closest_switch_margin = 100.0f;
  float closest_switch_time = 0.2f;
  float shadow_max_ball_depth = 1024.0f;
  float shadow_goal_side_margin = 250.0f;
  float shadow_min_distance = 700.0f;
  float shadow_max_distance = 3200.0f;
  float shadow_max_lane_distance = 1300.0f;
  float shadow_min_retreat_speed = 100.0f;
  float shadow_max_speed_difference = 900.0f;

  // ---- The published state

  PlayerStateTimeline<PlayerActivityState> activity;
  PlayerStateTimeline<FieldThirdState> field_third;
  PlayerStateTimeline<FieldHalfState> field_half;
  PlayerStateTimeline<BallDepthState> ball_depth;
  PlayerStateTimeline<DepthRole> depth_role;
  PlayerStateTimeline<BallProximityState> ball_proximity;
  PlayerStateTimeline<ShadowDefenseState> shadow_defense;
  ClosestToBallTracker absolute_closest;
  ClosestToBallTracker team_zero_closest;
  ClosestToBallTracker team_one_closest;
  // The ball at the last frame that had one; kept over pauses.
  std::optional<trovine::Vector3f> last_ball_position;
  // Each player's sums by slot (PlayerFrame::slot), from the first frame
  // the player was tracked; a slot whose player never was names no one.
  struct SlotDistanceSums {
    std::optional<trovine::PlayerId> player;
    PositioningDistanceSums sums;
  };
  std::vector<SlotDistanceSums> distance_sums;

  // ---- The node

  std::span<const NodeOutput> outputs() const override;
  // FrameInfo, GameplayState, BallFrameState, PlayerFrameState,
  // FrameEventsState, PossessionState, LivePlayState.
  std::vector<NodeDependency> dependencies() const override;
  // Looks up PossessionState first, then the others in dependency order, and
  // runs update_frame; a missing input fails the frame and changes nothing.
  Status evaluate(const AnalysisContext& context) override;
  // Closes every open span of the seven streams.
  Status finish(const AnalysisContext& context) override;

  // `possessor` is the possessing player (before the frame's touches).
  void update_frame(const FrameInfo& info, const GameplayState& gameplay, const BallFrameState& ball,
                    const PlayerFrameState& players, const FrameEventsState& frame_events,
                    const std::optional<trovine::PlayerId>& possessor, bool live);

  // Closes every open span of the seven streams, each in player order.
  void close_positioning_streams();

  // The frame's samples, kept for inspection after an update (player order
  // of the stream update).
  std::span<const PositioningFrameSample> frame_samples() const noexcept { return {samples_.data(), sample_count_}; }

 private:
  void store_frame(const BallFrameState& ball, const PlayerFrameState& players);
  PositioningFrameSample& sample_at(std::size_t index);
  static void reset_sample(PositioningFrameSample& s, std::uint32_t slot, std::uint64_t rank);
  void assign_samples(const PlayerFrameState& players);
  void build_samples(const FrameInfo& info, const trovine::Vector3f& ball, const PlayerFrameState& players,
                     const std::optional<trovine::PlayerId>& possessor);
  bool shadow_test(const PlayerFrame& defender, float dt, const trovine::Vector3f& ball, const PlayerFrameState& players,
                   std::size_t carrier) const;
  // After build_samples, whose closest-to-ball passes they take.
  void absolute_pass(const FrameInfo& info);
  void team_pass(bool team_zero, std::uint64_t team_count, const FrameInfo& info);
  void update_positioning_streams(const FrameInfo& info);
  std::optional<float> previous_depth(std::size_t index, bool team_zero) const;
  // The possessor's slot (kNoPlayerSlot when never met): the slot found
  // last, when it still holds the possessor, else looked up.
  std::uint32_t possessor_slot(const PlayerFrameState& players, const trovine::PlayerId& possessor);

  // The cars of one closest-to-ball pass (list entries with a body, not
  // demolished), in list order, each beside its candidate.
  struct PassCar {
    const trovine::Vector3f* at = nullptr;
    PositioningFrameSample* sample = nullptr;
    std::uint32_t slot = 0;
    float depth = 0.0f;
  };
  struct ClosestPass {
    std::vector<PassCar> cars;
    std::vector<ClosestCandidate> candidates;
    void clear() noexcept {
      cars.clear();
      candidates.clear();
    }
    void add(const PassCar& car, const trovine::PlayerId& player, float distance) {
      cars.push_back(car);
      candidates.push_back(ClosestCandidate{&player, distance});
    }
    // Where a tracker's holder may be: the first candidate with the holder's
    // last slot and a finite distance (update_tracker's hint).
    std::size_t holder_hint(std::uint32_t holder_slot) const noexcept;
  };

  // The slots met so far (PlayerFrameState::slot_count()), and by slot
  // (PlayerFrame::slot) the car at the last frame it had a body (kept over
  // pauses).
  std::size_t slot_count_ = 0;
  std::vector<std::optional<trovine::Vector3f>> last_position_by_slot_;
  // By slot, 1 when none of the seven streams holds an open span of the
  // player (as this calculator last left them).
  std::vector<std::uint8_t> closed_by_slot_;
  // The frame's lists: the slots of the player list (the player state's),
  // and, with storage reused, whether each entry's player was demolished this frame, the sample of each
  // entry (one per player).
  std::span<const std::uint32_t> frame_slots_;
  std::vector<std::uint8_t> demolished_;
  std::vector<std::uint32_t> sample_by_slot_;
  std::vector<std::size_t> entry_sample_;
  std::vector<std::uint32_t> frame_players_;
  std::vector<PositioningFrameSample> samples_;
  std::size_t sample_count_ = 0;
  // The list's slots and the number of players met at the last build of
  // the samples.
  std::vector<std::uint32_t> sampled_slots_;
  std::size_t sampled_slot_count_ = 0;
  // A team's members' sums of the distances to their teammates.
  std::vector<float> teammate_sums_;
  // The frame's closest-to-ball passes: the absolute one, and by team (zero
  // first) the members with a finite body and the entries listed.
  ClosestPass absolute_cars_;
  std::array<ClosestPass, 2> team_cars_;
  std::array<std::uint64_t, 2> team_listed_{};
  // The slot of each tracker's holder where it was last found (team zero,
  // team one, absolute): a hint, confirmed by the id.
  std::array<std::uint32_t, 3> holder_slots_{kNoPlayerSlot, kNoPlayerSlot, kNoPlayerSlot};
  // Where the possessor was found last: a hint, confirmed by the id.
  std::uint32_t possessor_slot_ = kNoPlayerSlot;
};

}  // namespace lumen_tally
