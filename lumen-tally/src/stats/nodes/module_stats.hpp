#pragma once
// The module records as a function of the calculators' state and the play
// log: module_records makes every team, match-level and per-player record of
// the stats modules when a reader asks for them (the module writers once
// after the run's finish, a stats frame or the timeline frame when it is
// read), never frame by frame. Each group is a fold of its calculators'
// whole event lists (and, for the span groups, their open spans). The lists
// only grow and their records are not revised, so a fold of the whole list
// once gives the records an incremental fold would have built.
//
// A module with records joins with its calculator: its member of
// ModuleRecords, its calculator's row in LUMEN_TALLY_MODULE_STATS_SOURCES
// (with the calculator's header in module_stats_states.hpp), and its fold in
// module_stats.cpp; the rules that fold one event are in
// module_record_builders.hpp.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "lumen_tally/processor/hash.hpp"
#include "lumen_tally/stats/analysis_node.hpp"
#include "lumen_tally/stats/nodes/kickoff_group.hpp"
#include "lumen_tally/stats/nodes/mechanic_stats.hpp"
#include "stats/nodes/play_log.hpp"
#include "lumen_tally/stats/nodes/wall_play_groups.hpp"
#include "lumen_tally/stats/nodes/zone_possession_records.hpp"
#include "stats/output/module_record_builders.hpp"
#include "lumen_tally/stats/output/module_records.hpp"
#include "lumen_tally/stats/records/boost_records.hpp"
#include "lumen_tally/stats/records/core_records.hpp"
#include "trovine/player_id.hpp"

namespace lumen_tally {

class AnalysisContext;
class AnalysisGraph;

// ---- The records

struct ModuleRecords {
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

// ---- Their sources

// The states the folds read, one row each: X(member, State). The members of
// ModuleStatsSources, the dependencies of a node that makes the records and
// the lookups that fill the members are all made from these rows, in this
// order (that of the dependency records). Expected goals, last, is the one
// optional source: only a run that asks for its module holds its calculator.
//
// Some sources are read together: the play log gives the frames evaluated so
// far, with the touch growth, the live time (the pressure record's tracked
// time) and, once the run has finished, the header's scoreboards, which are
// the final ones wherever the header has them; with the ball-zone spans,
// each of its live frames is a possession sample credited to the span that
// covers it (once the run has finished, the samples no span covered are
// neutral time). The touches are recounted from the calculator's list (its
// events are revised after their frame); the powerslides are counted frame
// by frame from the frame of each change.
// clang-format off
#define LUMEN_TALLY_MODULE_STATS_SOURCES(X) \
  X(play_log, PlayLogState) \
  X(match_stats, MatchStatsCalculator) \
  X(backboard, BackboardCalculator) \
  X(ceiling_shot, CeilingShotCalculator) \
  X(wall_aerial, WallAerialCalculator) \
  X(wall_aerial_shot, WallAerialShotCalculator) \
  X(double_tap, DoubleTapCalculator) \
  X(one_timer, OneTimerCalculator) \
  X(pass, PassCalculator) \
  X(fifty_fifty, FiftyFiftyCalculator) \
  X(kickoff, KickoffCalculator) \
  X(possession, PossessionCalculator) \
  X(ball_half, BallHalfCalculator) \
  X(ball_third, BallThirdCalculator) \
  X(pressure, TerritorialPressureCalculator) \
  X(rotation, RotationCalculator) \
  X(rush, RushCalculator) \
  X(touch, TouchCalculator) \
  X(whiff, WhiffCalculator) \
  X(beaten_to_ball, BeatenToBallCalculator) \
  X(wavedash, WavedashCalculator) \
  X(speed_flip, SpeedFlipCalculator) \
  X(half_flip, HalfFlipCalculator) \
  X(flick, FlickCalculator) \
  X(dodge_reset, DodgeResetCalculator) \
  X(ball_carry, BallCarryCalculator) \
  X(air_dribble, AirDribbleCalculator) \
  X(boost, BoostCalculator) \
  X(bump, BumpCalculator) \
  X(half_volley, HalfVolleyCalculator) \
  X(movement, MovementCalculator) \
  X(positioning, PositioningCalculator) \
  X(powerslide, PowerslideCalculator) \
  X(demo, DemoCalculator) \
  X(center, CenterCalculator) \
  X(controlled_play, ControlledPlayCalculator) \
  X(expected_goals, ExpectedGoalsCalculator)
// clang-format on

#define LUMEN_TALLY_MODULE_STATS_DECLARE(member, State) struct State;
LUMEN_TALLY_MODULE_STATS_SOURCES(LUMEN_TALLY_MODULE_STATS_DECLARE)
#undef LUMEN_TALLY_MODULE_STATS_DECLARE

// The sources, as pointers; one the graph does not hold stays null.
struct ModuleStatsSources {
#define LUMEN_TALLY_MODULE_STATS_MEMBER(member, State) const State* member = nullptr;
  LUMEN_TALLY_MODULE_STATS_SOURCES(LUMEN_TALLY_MODULE_STATS_MEMBER)
#undef LUMEN_TALLY_MODULE_STATS_MEMBER
  // How many of the sources module_stats_sources found: all of them but
  // expected goals (kModuleStatsSources), and it too when it is there.
  std::size_t found = 0;
};

// The sources found in every run: all the rows but expected goals.
#define LUMEN_TALLY_MODULE_STATS_COUNT(member, State) +1
inline constexpr std::size_t kModuleStatsSources = 0 LUMEN_TALLY_MODULE_STATS_SOURCES(LUMEN_TALLY_MODULE_STATS_COUNT) - 1;
#undef LUMEN_TALLY_MODULE_STATS_COUNT

// Calls visit(static_cast<const State*>(nullptr)) for the state of each row,
// in their order.
template <class Visit>
constexpr void for_each_module_stats_state(Visit&& visit) {
#define LUMEN_TALLY_MODULE_STATS_VISIT(member, State) visit(static_cast<const State*>(nullptr));
  LUMEN_TALLY_MODULE_STATS_SOURCES(LUMEN_TALLY_MODULE_STATS_VISIT)
#undef LUMEN_TALLY_MODULE_STATS_VISIT
}

// The sources as the graph's states after a frame or the finish, or as a
// node's context gives them during a pass (after the node's dependencies).
ModuleStatsSources module_stats_sources(const AnalysisGraph& graph);
ModuleStatsSources module_stats_sources(const AnalysisContext& context);
// The states module_stats_sources reads, as dependency records: a node that
// makes the records depends on them (expected goals left out; a node that
// folds them depends on its calculator when the run asks for the module).
std::vector<NodeDependency> module_stats_dependencies();

// The records of every module from the sources (compute_folded_groups on
// empty records), or from the graph's states.
ModuleRecords module_records(const ModuleStatsSources& sources);
ModuleRecords module_records(const AnalysisGraph& graph);

// Replaces the folded groups of `state` (core_players and player_teams,
// possession, fifty_fifty, kickoff, rush, dodge_reset, flip_reset, ball_carry, bump,
// demo, controlled_play, ball_half, ball_third, territorial_pressure,
// rotation, positioning, boost, movement, and with a play log the counter
// groups touch, backboard, double_tap, center, one_timer, pass, half_volley,
// wall_aerial, wall_aerial_shot, ceiling_shot, flick, wavedash, half_flip,
// speed_flip, whiff; powerslide; expected_goals) by the fold of the sources' lists; a source not set
// leaves its groups alone. The records are new ones: a reader keeps no
// place of them past the read.
void compute_folded_groups(ModuleRecords& state, const ModuleStatsSources& sources);

}  // namespace lumen_tally
