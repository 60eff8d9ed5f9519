#pragma once
// The stats projection: the "stats_projection" node follows the calculators
// frame by frame and folds what they publish into StatsProjectionState, the
// complete current statistics of the stats modules (team records, match-level
// records, per-player records). The module writers, the stats frames and the
// timeline read their figures from it and only their event lists from the
// calculators.
//
// Calculator event lists only grow during a run. The node keeps one consumed
// count per list it folds, so each evaluate applies only the records added
// since the previous one; a step gated on live play neither folds nor
// advances its count while the gate is closed. The finishing pass evaluates
// the last frame again, which folds what the calculators closed in their own
// finish and nothing twice.
//
// The state holds a member per module whose records this node fills (the
// records are in module_records.hpp and the record headers beside this one,
// the rules that fill them in module_record_builders.hpp); a module joins
// with its calculator: its state member, its entry in the dependency table
// and its step in the evaluate (stats_projection.cpp).

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "lumen_tally/error.hpp"
#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/stats/analysis_node.hpp"
#include "lumen_tally/stats/calculators/boost_stats.hpp"
#include "lumen_tally/stats/calculators/core_scoreboard.hpp"
#include "lumen_tally/stats/nodes/kickoff_group.hpp"
#include "lumen_tally/stats/nodes/mechanic_stats.hpp"
#include "lumen_tally/stats/nodes/module_stats.hpp"
#include "lumen_tally/stats/nodes/projection_lookups.hpp"
#include "lumen_tally/stats/nodes/wall_play_groups.hpp"
#include "lumen_tally/stats/nodes/zone_possession_records.hpp"
#include "lumen_tally/stats/output/module_record_builders.hpp"
#include "lumen_tally/stats/output/module_records.hpp"
#include "lumen_tally/stats/state_ids/stats_projection_state.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

struct BallHalfCalculator;
struct BallProximityState;
struct BallThirdCalculator;
struct BoostCalculator;
struct MovementCalculator;
struct MovementEvent;
struct PositioningCalculator;
struct PositioningDistanceSums;
struct RotationCalculator;
struct TerritorialPressureCalculator;
template <class State>
struct PlayerStateEvent;

// ---- The projection's state

struct StatsProjectionState {
  BackboardGroup backboard;
  CeilingShotGroup ceiling_shot;
  PossessionStats possession;
  BallHalfStats ball_half;
  BallThirdStats ball_third;
  TerritorialPressureStats territorial_pressure;
  RushStats rush;
  ControlledPlayGroup controlled_play;
  WallAerialGroup wall_aerial;
  WallAerialShotGroup wall_aerial_shot;
  DoubleTapGroup double_tap;
  OneTimerGroup one_timer;
  PassGroup pass;
  CenterGroup center;
  HalfVolleyGroup half_volley;
  BallCarryGroup ball_carry;
  TouchGroup touch;
  FiftyFiftyGroup fifty_fifty;
  KickoffGroup kickoff;
  WhiffGroup whiff;
  FlickGroup flick;
  DodgeResetGroup dodge_reset;
  FlipResetGroup flip_reset;
  // A copy of the boost calculator's statistics as of the frame evaluated.
  BoostStatsTotals boost;
  BumpGroup bump;
  DemoGroup demo;
  RotationGroup rotation;
  PositioningGroup positioning;
  WavedashGroup wavedash;
  SpeedFlipGroup speed_flip;
  HalfFlipGroup half_flip;
  // Finished and open segments as of the frame (rebuilt for every evaluate,
  // on the first read after it).
  MovementGroup movement;
  PowerslideGroup powerslide;
  ExpectedGoalsGroup expected_goals;
  // Every player seen in the match statistics' records: their core record,
  // and their team (true: team zero). The core team records are summed from
  // these two maps on demand (core_team_stats_from_players).
  PlayerMap<CorePlayerStats> core_players;
  PlayerMap<bool> player_teams;
  // Counts the touch group's recounts that dropped players left without a
  // touch (touch_group_update). The other groups' maps only gain entries
  // or change them in place, except the boost and movement maps, which are
  // made equal to their sources every evaluate and may lose entries then. A
  // reader that keeps the places of records finds them again when the count
  // changes, and looks the boost and movement records up every time.
  std::uint64_t record_removals = 0;
  // Counts the evaluates that replaced the boost records wholesale (another
  // calculator's). Between two of them a boost record's labelled lists only
  // gain entries, so a copy refreshed in place with refresh_boost_stats_copy
  // stays equal to it.
  std::uint64_t boost_resets = 0;
  // Counts the evaluates that recounted the touch group (touch_group_update):
  // in between, the touch records' labelled lists stay as they are (their
  // recency members change every evaluate).
  std::uint64_t touch_recounts = 0;
};

// The first step of every evaluate: clears the is-last flags and brings the
// time-since members of the counter groups up to the current frame, and
// forgets the groups' last players while play is not live.
// `previous_live` is the live flag of the previous evaluate (absent before
// the first), which decides for the groups that keep their last player over
// a pause.
void refresh_event_recency(StatsProjectionState& state, std::uint64_t current_frame, float current_time, bool live,
                           std::optional<bool> previous_live);

// The last step of every evaluate: flags the record of each group's last
// player, when that player has one.
void mark_last_players(StatsProjectionState& state);

// ---- Recency left for later

// Every record of the group refreshed as of the frame, or its last
// player's record flagged (when the group has that player's record).
template <class Group>
void refresh_group_recency(Group& group, std::uint64_t current_frame, float current_time) {
  for (auto& [player, record] : group.players) refresh_recency(recency_members(record), current_frame, current_time);
}
template <class Group>
void flag_group_last_player(Group& group) {
  if (!group.last_player || group.players.empty()) return;
  const auto it = group.players.find(*group.last_player);
  if (it != group.players.end()) recency_members(it->second).is_last = true;
}

// A counter group's recency steps not done yet: a refresh as of that frame,
// then (or alone) the last player's flag. The node leaves them until the
// group is next written or its state is read: nothing else reads or writes
// the group in between, so doing them then gives the records they would
// have had, and a later refresh replaces both.
struct PendingRecency {
  bool refresh = false;
  bool flag = false;
  std::uint64_t frame = 0;
  float time = 0.0f;
};

// Does the group's pending steps.
template <class Group>
void settle_recency(Group& group, PendingRecency& pending) {
  if (pending.refresh) refresh_group_recency(group, pending.frame, pending.time);
  if (pending.flag) flag_group_last_player(group);
  pending = PendingRecency{};
}

// The same when there are records of the list left to fold into the group.
template <class Group, class Record>
void settle_recency_before_fold(Group& group, PendingRecency& pending, std::uint64_t consumed,
                                const std::vector<Record>& list) {
  if (consumed < list.size()) settle_recency(group, pending);
}

// The pending steps of each counter group, by group type.
template <class Group>
struct PendingRecencyOf : PendingRecency {};
using ProjectionPendingRecency =
    std::tuple<PendingRecencyOf<BackboardGroup>, PendingRecencyOf<DoubleTapGroup>, PendingRecencyOf<CenterGroup>,
               PendingRecencyOf<HalfVolleyGroup>, PendingRecencyOf<OneTimerGroup>, PendingRecencyOf<PassGroup>,
               PendingRecencyOf<WallAerialGroup>, PendingRecencyOf<WallAerialShotGroup>,
               PendingRecencyOf<CeilingShotGroup>, PendingRecencyOf<FlickGroup>, PendingRecencyOf<TouchGroup>,
               PendingRecencyOf<WhiffGroup>, PendingRecencyOf<HalfFlipGroup>, PendingRecencyOf<WavedashGroup>,
               PendingRecencyOf<SpeedFlipGroup>>;
template <class Group>
PendingRecency& pending_recency(ProjectionPendingRecency& pending) noexcept {
  return std::get<PendingRecencyOf<Group>>(pending);
}

// The recency steps of the node's evaluate: each left pending for its group.
class DeferredRecency {
 public:
  explicit DeferredRecency(ProjectionPendingRecency& pending) noexcept : pending_(pending) {}
  template <class Group>
  void refresh(Group&, std::uint64_t frame, float time) {
    PendingRecency& pending = pending_recency<Group>(pending_);
    pending = PendingRecency{true, false, frame, time};
  }
  // Without a last player the flag does nothing, now or later.
  template <class Group>
  void flag(Group& group) {
    if (group.last_player) pending_recency<Group>(pending_).flag = true;
  }
  // A pending flag is of the player the group has now.
  template <class Group>
  void forget_last_player(Group& group) {
    PendingRecency& pending = pending_recency<Group>(pending_);
    if (pending.flag) settle_recency(group, pending);
    group.last_player.reset();
  }

 private:
  ProjectionPendingRecency& pending_;
};

// Per player of the events: whether sliding now, and the team as of their
// last change; and the frame last counted (a repeated frame counts nothing).
struct PowerslideWork {
  struct Player {
    bool sliding = false;
    bool is_team_0 = false;
  };
  PlayerMap<Player> players;
  std::optional<std::uint64_t> last_frame;
};

// ---- The node

// How many records of each folded calculator list are already in the state.
struct ProjectionConsumedCounts {
  std::uint64_t backboard_events = 0;         // BackboardCalculator::events
  std::uint64_t ceiling_shot_events = 0;      // CeilingShotCalculator::events
  std::uint64_t wall_aerial_events = 0;       // WallAerialCalculator::events
  std::uint64_t wall_aerial_shot_events = 0;  // WallAerialShotCalculator::events
  std::uint64_t double_tap_events = 0;        // DoubleTapCalculator::events
  std::uint64_t touch_events = 0;        // TouchCalculator::events
  // TouchCalculator::revised_events: the events are revised after their
  // frame, so the group follows their revisions as well.
  std::uint64_t touch_revised_events = 0;
  std::uint64_t whiff_events = 0;           // WhiffCalculator::events
  std::uint64_t beaten_to_ball_events = 0;  // BeatenToBallCalculator::events
  std::uint64_t flick_events = 0;           // FlickCalculator::events
  std::uint64_t one_timer_events = 0;    // OneTimerCalculator::events
  std::uint64_t pass_events = 0;         // PassCalculator::events
  std::uint64_t half_volley_events = 0;  // HalfVolleyCalculator::events
  std::uint64_t center_events = 0;       // CenterCalculator::events
  std::uint64_t wavedash_events = 0;    // WavedashCalculator::events
  std::uint64_t speed_flip_events = 0;  // SpeedFlipCalculator::events
  std::uint64_t half_flip_events = 0;   // HalfFlipCalculator::events
  std::uint64_t powerslide_events = 0;  // PowerslideCalculator::events
  std::uint64_t possession_events = 0;  // PossessionCalculator::events
  std::uint64_t expected_goals_touch_events = 0;  // ExpectedGoalsCalculator::touch_events
  std::uint64_t expected_goals_episodes = 0;      // ExpectedGoalsCalculator::episodes
  friend bool operator==(const ProjectionConsumedCounts&, const ProjectionConsumedCounts&) = default;
};

// The groups that are folds of their calculators' lists (module_stats.hpp)
// are made on the first read of the node's state after an evaluate, from
// the calculators the evaluate looked up.
struct ProjectionRebuilds {
  static constexpr std::uint32_t kFoldedGroups = 1u << 0;
  std::uint32_t pending = 0;  // the members to rebuild on the next read
  ModuleStatsSources folded;  // the sources of compute_folded_groups
};

class StatsProjectionNode final : public StateNode<StatsProjectionState> {
 public:
  StatsProjectionNode() { settle_state_on_read(); }

  std::vector<NodeDependency> dependencies() const override;
  // Keeps the header scoreboard of every player the metadata matched to a
  // PlayerStats entry; finish makes it the player's final scoreboard.
  Status on_replay_meta(const ReplayMeta& meta) override;
  Status evaluate(const AnalysisContext& context) override;
  Status finish(const AnalysisContext& context) override;

  // The state, its rebuilt members settled.
  const StatsProjectionState& projection() const {
    const_cast<StatsProjectionNode*>(this)->settle_state();
    return state_;
  }
  const ProjectionConsumedCounts& consumed_counts() const noexcept { return consumed_; }
  std::optional<bool> previous_live() const noexcept { return previous_live_; }

  // Whether the node also depends on and projects the expected-goals
  // calculator. Off unless the run asks for the "expected_goals" module; set
  // it before the node joins a graph.
  bool include_expected_goals() const noexcept { return include_expected_goals_; }
  void set_include_expected_goals(bool include) noexcept { include_expected_goals_ = include; }

  // Rebuilds the rebuilt members at the end of every evaluate instead of on
  // the first read: the eager reference the settled state is tested against.
  void set_rebuild_on_evaluate(bool eager) noexcept { rebuild_on_evaluate_ = eager; }

 protected:
  const StatsProjectionState& published_state() const override { return state_; }
  void settle_state() override;
  void settle_event_recency();

 private:
  friend Status evaluate_stats_projection(StatsProjectionNode& node, const AnalysisContext& context);
  friend Status evaluate_projection_steps(StatsProjectionNode& node, const AnalysisContext& context);
  friend Status finish_stats_projection(StatsProjectionNode& node, const AnalysisContext& context);

  StatsProjectionState state_;
  ProjectionConsumedCounts consumed_;
  ZonePossessionWork zone_work_;
  PowerslideWork powerslide_work_;
  ProjectionRebuilds rebuilds_;
  ProjectionContextHints context_hints_{};
  ProjectionPendingRecency pending_recency_;
  bool include_expected_goals_ = false;
  bool rebuild_on_evaluate_ = false;
  std::optional<bool> previous_live_;
  // Per player with a header entry, from the latest metadata.
  std::vector<HeaderScoreboardEntry> header_scoreboards_;
};

// One frame's projection: reads the frame states and every projected
// calculator's state, folds their new records into the state. Stops at the
// first failed lookup and returns its error; steps already done keep their
// effects.
Status evaluate_stats_projection(StatsProjectionNode& node, const AnalysisContext& context);

// A node in its starting condition: every map empty, every count and total
// zero, nothing absent made present, expected goals off.
StatsProjectionNode stats_projection_state_new();
// The same, boxed for a graph, with expected goals as given. The node's
// default factory is stats_projection_node_new(false).
std::unique_ptr<AnalysisNode> stats_projection_node_new(bool include_expected_goals);

}  // namespace lumen_tally
