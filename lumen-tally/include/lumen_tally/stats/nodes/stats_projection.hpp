#pragma once
// The stats projection: the "stats_projection" node's state,
// StatsProjectionState, is the complete current statistics of the stats
// modules (team records, match-level records, per-player records). The module
// writers, the stats frames and the timeline read their figures from it and
// only their event lists from the calculators.
//
// Nearly every record is a function of the calculators' state, made when the
// state is read (after the finish, or for a stats frame between frames) by
// compute_folded_groups (module_stats.hpp). Frame by frame the node only
// looks its calculators up and keeps what those functions cannot find in the
// calculators afterwards: the play log (each frame's number, time and gates),
// the last frame the touch list grew at, the live time so far. An event
// reported some frames after its own carries the frame it was reported at. Nothing is folded frame by frame.
//
// A module joins with its calculator: its state member, its entry in the
// dependency table (stats_projection.cpp), its source and fold in
// module_stats.cpp; the rules that fold one event are in
// module_record_builders.hpp.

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
#include "lumen_tally/stats/nodes/kickoff_group.hpp"
#include "lumen_tally/stats/nodes/mechanic_stats.hpp"
#include "lumen_tally/stats/nodes/module_stats.hpp"
#include "lumen_tally/stats/nodes/projection_lookups.hpp"
#include "lumen_tally/stats/nodes/wall_play_groups.hpp"
#include "lumen_tally/stats/nodes/zone_possession_records.hpp"
#include "lumen_tally/stats/output/module_record_builders.hpp"
#include "lumen_tally/stats/output/module_records.hpp"
#include "lumen_tally/stats/records/boost_records.hpp"
#include "lumen_tally/stats/records/core_records.hpp"
#include "lumen_tally/stats/state_ids/stats_projection_state.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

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
  // A copy of the boost calculator's statistics.
  BoostStatsTotals boost;
  BumpGroup bump;
  DemoGroup demo;
  RotationGroup rotation;
  PositioningGroup positioning;
  WavedashGroup wavedash;
  SpeedFlipGroup speed_flip;
  HalfFlipGroup half_flip;
  // Finished and open segments.
  MovementGroup movement;
  PowerslideGroup powerslide;
  ExpectedGoalsGroup expected_goals;
  // Every player seen in the match statistics' records: their core record,
  // and their team (true: team zero). The core team records are summed from
  // these two maps on demand (core_team_stats_from_players).
  PlayerMap<CorePlayerStats> core_players;
  PlayerMap<bool> player_teams;
};

// ---- The node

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

  // The state, its folded records made.
  const StatsProjectionState& projection() const {
    const_cast<StatsProjectionNode*>(this)->settle_state();
    return state_;
  }
  const PlayLog& play_log() const noexcept { return play_; }

  // Whether the node also depends on and projects the expected-goals
  // calculator. Off unless the run asks for the "expected_goals" module; set
  // it before the node joins a graph.
  bool include_expected_goals() const noexcept { return include_expected_goals_; }
  void set_include_expected_goals(bool include) noexcept { include_expected_goals_ = include; }

  // Makes the folded records at the end of every evaluate instead of on the
  // first read: the eager reference the settled state is tested against.
  void set_rebuild_on_evaluate(bool eager) noexcept { rebuild_on_evaluate_ = eager; }

 protected:
  const StatsProjectionState& published_state() const override { return state_; }
  void settle_state() override;

 private:
  friend Status evaluate_stats_projection(StatsProjectionNode& node, const AnalysisContext& context);
  friend Status evaluate_projection_steps(StatsProjectionNode& node, const AnalysisContext& context);
  friend Status finish_stats_projection(StatsProjectionNode& node, const AnalysisContext& context);

  StatsProjectionState state_;
  ProjectionRebuilds rebuilds_;
  ProjectionContextHints context_hints_{};
  PlayLog play_;
  std::size_t touch_events_ = 0;  // the touch list's length at the last evaluate
  bool include_expected_goals_ = false;
  bool rebuild_on_evaluate_ = false;
  // Per player with a header entry, from the latest metadata.
  std::vector<HeaderScoreboardEntry> header_scoreboards_;
};

// One frame's projection: logs the frame and looks every projected
// calculator up. Stops at the first failed
// lookup and returns its error; steps already done keep their effects.
Status evaluate_stats_projection(StatsProjectionNode& node, const AnalysisContext& context);

// A node in its starting condition: every map empty, every count and total
// zero, nothing absent made present, expected goals off.
StatsProjectionNode stats_projection_state_new();
// The same, boxed for a graph, with expected goals as given. The node's
// default factory is stats_projection_node_new(false).
std::unique_ptr<AnalysisNode> stats_projection_node_new(bool include_expected_goals);

}  // namespace lumen_tally
