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
// ModuleRecords, its source in ModuleStatsSources (found by
// module_stats_sources), and its fold in module_stats.cpp; the rules that
// fold one event are in module_record_builders.hpp.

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

struct AirDribbleCalculator;
struct BackboardCalculator;
struct BeatenToBallCalculator;
struct CeilingShotCalculator;
struct CenterCalculator;
struct DoubleTapCalculator;
struct ExpectedGoalsCalculator;
struct FlickCalculator;
struct HalfFlipCalculator;
struct HalfVolleyCalculator;
struct OneTimerCalculator;
struct PossessionCalculator;
struct PowerslideCalculator;
struct PassCalculator;
struct SpeedFlipCalculator;
struct WallAerialCalculator;
struct WallAerialShotCalculator;
struct WavedashCalculator;
struct WhiffCalculator;
struct BallCarryCalculator;
struct BallHalfCalculator;
struct BallThirdCalculator;
struct BoostCalculator;
struct BumpCalculator;
struct ControlledPlayCalculator;
struct DemoCalculator;
struct DodgeResetCalculator;
struct FiftyFiftyCalculator;
struct KickoffCalculator;
struct MatchStatsCalculator;
struct MovementCalculator;
struct PositioningCalculator;
struct RotationCalculator;
struct RushCalculator;
struct TerritorialPressureCalculator;
struct TouchCalculator;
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

// The states the folds read; one the graph does not hold stays null.
struct ModuleStatsSources {
  // The frames evaluated so far, with the touch growth, the live time (the
  // pressure record's tracked time) and, once the run has finished, the
  // header's scoreboards, which are the final ones wherever the header has
  // them.
  const PlayLogState* play_log = nullptr;
  const MatchStatsCalculator* match_stats = nullptr;
  const FiftyFiftyCalculator* fifty_fifty = nullptr;
  const KickoffCalculator* kickoff = nullptr;
  const RushCalculator* rush = nullptr;
  const DodgeResetCalculator* dodge_reset = nullptr;
  const BallCarryCalculator* ball_carry = nullptr;
  const AirDribbleCalculator* air_dribble = nullptr;
  const BumpCalculator* bump = nullptr;
  const DemoCalculator* demo = nullptr;
  const ControlledPlayCalculator* controlled_play = nullptr;
  const BallHalfCalculator* ball_half = nullptr;
  const BallThirdCalculator* ball_third = nullptr;
  const TerritorialPressureCalculator* pressure = nullptr;
  const RotationCalculator* rotation = nullptr;
  const PositioningCalculator* positioning = nullptr;
  const BoostCalculator* boost = nullptr;
  const MovementCalculator* movement = nullptr;
  // The possession spans; with the play log and the ball-zone spans, each
  // live frame is a sample credited to the span that covers it, labelled
  // with the ball's zones then. Once the run has finished, the samples no
  // span covered are neutral time.
  const PossessionCalculator* possession = nullptr;
  // The counter groups.
  const BackboardCalculator* backboard = nullptr;
  const DoubleTapCalculator* double_tap = nullptr;
  const CenterCalculator* center = nullptr;
  const OneTimerCalculator* one_timer = nullptr;
  const PassCalculator* pass = nullptr;
  const HalfVolleyCalculator* half_volley = nullptr;
  const WallAerialCalculator* wall_aerial = nullptr;
  const WallAerialShotCalculator* wall_aerial_shot = nullptr;
  const CeilingShotCalculator* ceiling_shot = nullptr;
  const FlickCalculator* flick = nullptr;
  const WavedashCalculator* wavedash = nullptr;
  const HalfFlipCalculator* half_flip = nullptr;
  const SpeedFlipCalculator* speed_flip = nullptr;
  const WhiffCalculator* whiff = nullptr;
  const BeatenToBallCalculator* beaten_to_ball = nullptr;
  // The touches, recounted from the calculator's list (its events are
  // revised after their frame).
  const TouchCalculator* touch = nullptr;
  // The powerslides, counted frame by frame from the frame of each change.
  const PowerslideCalculator* powerslide = nullptr;
  // Expected goals, when the graph holds its calculator (a run that asks for
  // the module): its touch evaluations and episodes are folded in the order
  // they were reported.
  const ExpectedGoalsCalculator* expected_goals = nullptr;
  // How many of the sources module_stats_sources found: all of them but
  // expected goals (kModuleStatsSources), and it too when it is there.
  std::size_t found = 0;
};
inline constexpr std::size_t kModuleStatsSources = 36;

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
