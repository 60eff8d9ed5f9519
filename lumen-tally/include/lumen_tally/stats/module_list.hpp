#ifndef LUMEN_TALLY_STATS_MODULE_LIST_HPP
#define LUMEN_TALLY_STATS_MODULE_LIST_HPP
// The builtin stats modules, one row each, in registry order. Every table that
// names modules (the registry and its dispatch, the frame kinds and builders,
// the timeline components, the payload sections of the application and the
// interface's module keys) is made from this list where it is expanded, so a
// module is added, renamed or dropped here alone.
//
// A row is X(name, state, frame, flags, dispatch, frame_builder, team, player):
//   name           the module's name, as requests and documents spell it
//   state          the state of the node whose records the module writes (its
//                  calculator); a run's graph holds every module's state
//   frame          the shape of its stats-frame object (ModuleFrameForm)
//   flags          kDefaultModule: in the default list; kTeamTimeline /
//                  kPlayerTimeline: its records are in the timeline frames
//   dispatch       how its output is written from the finished graph
//                  (resolved in module_registry.cpp)
//   frame_builder  how its frame object is written from the records, or
//                  nullptr for the Empty form (resolved in module_frame_builders.cpp)
//   team           its team view in the payload: LT_TEAM_PAIR(Record) for a
//                  record per team, LT_TEAM_VIEW(MatchRecord, View, view_fn)
//                  for a match record seen from each side, or LT_NO_TEAM
//   player         LT_PLAYER_LIST(Record) for a per-player record, or LT_NO_PLAYER
// A column is only read where its names are declared; the others pass through
// unexpanded. A source that reads the state, dispatch or team/player columns
// defines LUMEN_TALLY_MODULE_LIST_TYPES before including this header, which
// then also includes the headers that declare what the rows name (at the end
// of this file); every other includer gets the light part alone.
//
// The rule of a module stays in its calculator; a row only wires it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <string_view>

namespace lumen_tally {

// The shape of a module's frame object.
enum class ModuleFrameForm : std::uint8_t {
  Core,            // {"player_stats", "team_one", "team_zero"}: the scoreboard frame
  Team,            // {"player_stats", "team_one", "team_zero"}
  Player,          // {"player_stats"}
  Match,           // {"stats"}
  MatchAndPlayer,  // {"player_stats", "stats"}
  Empty,           // {}: modules without frame statistics
};

inline constexpr unsigned kDefaultModule = 1u;
inline constexpr unsigned kTeamTimeline = 2u;
inline constexpr unsigned kPlayerTimeline = 4u;

// clang-format off
#define LUMEN_TALLY_STATS_MODULES(X) \
  X(core, MatchStatsCalculator, Core, kDefaultModule | kTeamTimeline | kPlayerTimeline, (core_module), (core_frame_from_records), LT_TEAM_PAIR(CoreTeamStats), LT_PLAYER_LIST(CorePlayerStats)) \
  X(backboard, BackboardCalculator, Team, kDefaultModule | kTeamTimeline | kPlayerTimeline, (projected_events_module<BackboardCalculator, &ModuleRecords::backboard, &backboard_module_json>), (backboard_frame_from_records), LT_TEAM_PAIR(BackboardTeamStats), LT_PLAYER_LIST(BackboardPlayerStats)) \
  X(ceiling_shot, CeilingShotCalculator, Player, kDefaultModule | kPlayerTimeline, (ceiling_shot_module), (ceiling_shot_frame_from_records), LT_NO_TEAM, LT_PLAYER_LIST(CeilingShotStats)) \
  X(wall_aerial, WallAerialCalculator, Player, kDefaultModule | kPlayerTimeline, (wall_aerial_module), (wall_aerial_frame_from_records), LT_NO_TEAM, LT_PLAYER_LIST(WallAerialStats)) \
  X(wall_aerial_shot, WallAerialShotCalculator, Player, kDefaultModule | kPlayerTimeline, (wall_aerial_shot_module), (wall_aerial_shot_frame_from_records), LT_NO_TEAM, LT_PLAYER_LIST(WallAerialShotStats)) \
  X(center, CenterCalculator, Team, kDefaultModule, (projected_events_module<CenterCalculator, &ModuleRecords::center, &center_module_json>), (center_frame_stats_json), LT_TEAM_PAIR(CenterTeamStats), LT_PLAYER_LIST(CenterPlayerStats)) \
  X(double_tap, DoubleTapCalculator, Team, kDefaultModule | kTeamTimeline | kPlayerTimeline, (projected_events_module<DoubleTapCalculator, &ModuleRecords::double_tap, &double_tap_module_json>), (double_tap_frame_from_records), LT_TEAM_PAIR(DoubleTapTeamStats), LT_PLAYER_LIST(DoubleTapPlayerStats)) \
  X(one_timer, OneTimerCalculator, Team, kDefaultModule | kTeamTimeline | kPlayerTimeline, (projected_events_module<OneTimerCalculator, &ModuleRecords::one_timer, &one_timer_module_json>), (one_timer_frame_stats_json), LT_TEAM_PAIR(OneTimerTeamStats), LT_PLAYER_LIST(OneTimerPlayerStats)) \
  X(half_volley, HalfVolleyCalculator, Team, kDefaultModule | kTeamTimeline | kPlayerTimeline, (projected_events_module<HalfVolleyCalculator, &ModuleRecords::half_volley, &half_volley_module_json>), (half_volley_frame_stats_json), LT_TEAM_PAIR(HalfVolleyTeamStats), LT_PLAYER_LIST(HalfVolleyPlayerStats)) \
  X(pass, PassCalculator, Team, kDefaultModule | kTeamTimeline | kPlayerTimeline, (projected_events_module<PassCalculator, &ModuleRecords::pass, &pass_module_json>), (pass_frame_stats_json), LT_TEAM_PAIR(PassTeamStats), LT_PLAYER_LIST(PassPlayerStats)) \
  X(aerial_goal, AerialGoalCalculator, Empty, kDefaultModule, (goal_tag_module<AerialGoalCalculator>), nullptr, LT_NO_TEAM, LT_NO_PLAYER) \
  X(high_aerial_goal, HighAerialGoalCalculator, Empty, kDefaultModule, (goal_tag_module<HighAerialGoalCalculator>), nullptr, LT_NO_TEAM, LT_NO_PLAYER) \
  X(long_distance_goal, LongDistanceGoalCalculator, Empty, kDefaultModule, (goal_tag_module<LongDistanceGoalCalculator>), nullptr, LT_NO_TEAM, LT_NO_PLAYER) \
  X(own_half_goal, OwnHalfGoalCalculator, Empty, kDefaultModule, (goal_tag_module<OwnHalfGoalCalculator>), nullptr, LT_NO_TEAM, LT_NO_PLAYER) \
  X(empty_net_goal, EmptyNetGoalCalculator, Empty, kDefaultModule, (goal_tag_module<EmptyNetGoalCalculator>), nullptr, LT_NO_TEAM, LT_NO_PLAYER) \
  X(counter_attack_goal, CounterAttackGoalCalculator, Empty, kDefaultModule, (goal_tag_module<CounterAttackGoalCalculator>), nullptr, LT_NO_TEAM, LT_NO_PLAYER) \
  X(sustained_pressure_goal, SustainedPressureGoalCalculator, Empty, kDefaultModule, (goal_tag_module<SustainedPressureGoalCalculator>), nullptr, LT_NO_TEAM, LT_NO_PLAYER) \
  X(kickoff_goal, KickoffGoalCalculator, Empty, kDefaultModule, (goal_tag_module<KickoffGoalCalculator>), nullptr, LT_NO_TEAM, LT_NO_PLAYER) \
  X(flick_goal, FlickGoalCalculator, Empty, kDefaultModule, (goal_tag_module<FlickGoalCalculator>), nullptr, LT_NO_TEAM, LT_NO_PLAYER) \
  X(ceiling_shot_goal, CeilingShotGoalCalculator, Empty, kDefaultModule, (goal_tag_module<CeilingShotGoalCalculator>), nullptr, LT_NO_TEAM, LT_NO_PLAYER) \
  X(double_tap_goal, DoubleTapGoalCalculator, Empty, kDefaultModule, (goal_tag_module<DoubleTapGoalCalculator>), nullptr, LT_NO_TEAM, LT_NO_PLAYER) \
  X(one_timer_goal, OneTimerGoalCalculator, Empty, kDefaultModule, (goal_tag_module<OneTimerGoalCalculator>), nullptr, LT_NO_TEAM, LT_NO_PLAYER) \
  X(passing_goal, PassingGoalCalculator, Empty, kDefaultModule, (goal_tag_module<PassingGoalCalculator>), nullptr, LT_NO_TEAM, LT_NO_PLAYER) \
  X(air_dribble_goal, AirDribbleGoalCalculator, Empty, kDefaultModule, (goal_tag_module<AirDribbleGoalCalculator>), nullptr, LT_NO_TEAM, LT_NO_PLAYER) \
  X(flip_reset_goal, FlipResetGoalCalculator, Empty, kDefaultModule, (goal_tag_module<FlipResetGoalCalculator>), nullptr, LT_NO_TEAM, LT_NO_PLAYER) \
  X(flip_into_ball_goal, FlipIntoBallGoalCalculator, Empty, kDefaultModule, (goal_tag_module<FlipIntoBallGoalCalculator>), nullptr, LT_NO_TEAM, LT_NO_PLAYER) \
  X(bump_goal, BumpGoalCalculator, Empty, kDefaultModule, (goal_tag_module<BumpGoalCalculator>), nullptr, LT_NO_TEAM, LT_NO_PLAYER) \
  X(demo_goal, DemoGoalCalculator, Empty, kDefaultModule, (goal_tag_module<DemoGoalCalculator>), nullptr, LT_NO_TEAM, LT_NO_PLAYER) \
  X(half_volley_goal, HalfVolleyGoalCalculator, Empty, kDefaultModule, (goal_tag_module<HalfVolleyGoalCalculator>), nullptr, LT_NO_TEAM, LT_NO_PLAYER) \
  X(fifty_fifty, FiftyFiftyCalculator, MatchAndPlayer, kDefaultModule | kTeamTimeline | kPlayerTimeline, (fifty_fifty_module), (fifty_fifty_frame_from_records), LT_TEAM_VIEW(FiftyFiftyStats, FiftyFiftyTeamView, fifty_fifty_team_view), LT_PLAYER_LIST(FiftyFiftyPlayerStats)) \
  X(kickoff, KickoffCalculator, MatchAndPlayer, kDefaultModule | kTeamTimeline | kPlayerTimeline, (projected_events_module<KickoffCalculator, &ModuleRecords::kickoff, &kickoff_module_json>), (kickoff_frame_from_records), LT_TEAM_VIEW(KickoffStats, KickoffTeamView, kickoff_team_view), LT_PLAYER_LIST(KickoffPlayerStats)) \
  X(player_possession, PlayerPossessionCalculator, Empty, kDefaultModule, (player_possession_module), nullptr, LT_NO_TEAM, LT_NO_PLAYER) \
  X(possession, PossessionCalculator, Match, kDefaultModule | kTeamTimeline, (match_level_module<PossessionCalculator, &ModuleRecords::possession, &possession_module_json>), (match_frame_from_records<&ModuleRecords::possession, &write_stats_member<PossessionStats>>), LT_TEAM_VIEW(PossessionStats, PossessionTeamView, possession_team_view), LT_NO_PLAYER) \
  X(ball_half, BallHalfCalculator, Match, kDefaultModule | kTeamTimeline, (match_level_module<BallHalfCalculator, &ModuleRecords::ball_half, &ball_half_module_json>), (match_frame_from_records<&ModuleRecords::ball_half, &write_stats_member<BallHalfStats>>), LT_TEAM_VIEW(BallHalfStats, BallHalfTeamView, ball_half_team_view), LT_NO_PLAYER) \
  X(ball_third, BallThirdCalculator, Match, kDefaultModule | kTeamTimeline, (match_level_module<BallThirdCalculator, &ModuleRecords::ball_third, &ball_third_module_json>), (match_frame_from_records<&ModuleRecords::ball_third, &write_stats_member<BallThirdStats>>), LT_TEAM_VIEW(BallThirdStats, BallThirdTeamView, ball_third_team_view), LT_NO_PLAYER) \
  X(territorial_pressure, TerritorialPressureCalculator, Match, kDefaultModule | kTeamTimeline, (territorial_pressure_module), (territorial_pressure_frame_from_records), LT_TEAM_VIEW(TerritorialPressureStats, TerritorialPressureTeamView, territorial_pressure_team_view), LT_NO_PLAYER) \
  X(rotation, RotationCalculator, Team, kDefaultModule | kTeamTimeline | kPlayerTimeline, (rotation_module), (rotation_frame_from_records), LT_TEAM_PAIR(RotationTeamStats), LT_PLAYER_LIST(RotationPlayerStats)) \
  X(rush, RushCalculator, Match, kDefaultModule | kTeamTimeline, (match_level_module<RushCalculator, &ModuleRecords::rush, &rush_module_json>), (match_frame_from_records<&ModuleRecords::rush, &write_stats_member<RushStats>>), LT_TEAM_VIEW(RushStats, RushTeamView, rush_team_view), LT_NO_PLAYER) \
  X(dodge, FlipImpulseCalculator, Empty, kDefaultModule, (dodge_module), nullptr, LT_NO_TEAM, LT_NO_PLAYER) \
  X(touch, TouchCalculator, Player, kDefaultModule | kPlayerTimeline, (touch_module), (touch_frame_from_records), LT_NO_TEAM, LT_PLAYER_LIST(TouchStats)) \
  X(whiff, WhiffCalculator, Player, kDefaultModule | kPlayerTimeline, (whiff_module), (whiff_frame_from_records), LT_NO_TEAM, LT_PLAYER_LIST(WhiffStats)) \
  X(beaten_to_ball, BeatenToBallCalculator, Empty, kDefaultModule, (beaten_to_ball_module), nullptr, LT_NO_TEAM, LT_NO_PLAYER) \
  X(wavedash, WavedashCalculator, Player, kDefaultModule | kPlayerTimeline, (projected_events_module<WavedashCalculator, &ModuleRecords::wavedash, &wavedash_module_json>), (wavedash_frame_from_records), LT_NO_TEAM, LT_PLAYER_LIST(WavedashStats)) \
  X(speed_flip, SpeedFlipCalculator, Player, kDefaultModule | kPlayerTimeline, (projected_events_module<SpeedFlipCalculator, &ModuleRecords::speed_flip, &speed_flip_module_json>), (speed_flip_frame_from_records), LT_NO_TEAM, LT_PLAYER_LIST(SpeedFlipStats)) \
  X(half_flip, HalfFlipCalculator, Player, kDefaultModule | kPlayerTimeline, (projected_events_module<HalfFlipCalculator, &ModuleRecords::half_flip, &half_flip_module_json>), (half_flip_frame_from_records), LT_NO_TEAM, LT_PLAYER_LIST(HalfFlipStats)) \
  X(flick, FlickCalculator, Player, kDefaultModule | kPlayerTimeline, (flick_module), (flick_frame_from_records), LT_NO_TEAM, LT_PLAYER_LIST(FlickStats)) \
  X(dodge_reset, DodgeResetCalculator, Player, kDefaultModule | kPlayerTimeline, (dodge_reset_module), (dodge_reset_frame_from_records), LT_NO_TEAM, LT_PLAYER_LIST(DodgeResetStats)) \
  X(flip_reset, DodgeResetCalculator, Player, kDefaultModule | kPlayerTimeline, (flip_reset_module), (flip_reset_frame_from_records), LT_NO_TEAM, LT_PLAYER_LIST(FlipResetStats)) \
  X(ball_carry, BallCarryCalculator, Team, kDefaultModule | kTeamTimeline | kPlayerTimeline, (projected_events_module<BallCarryCalculator, &ModuleRecords::ball_carry, &ball_carry_module_json>), (ball_carry_frame_stats_json), LT_TEAM_PAIR(BallCarryStats), LT_PLAYER_LIST(BallCarryStats)) \
  X(controlled_play, ControlledPlayCalculator, Team, kDefaultModule | kTeamTimeline | kPlayerTimeline, (match_level_module<ControlledPlayCalculator, &ModuleRecords::controlled_play, &controlled_play_module_json>), (controlled_play_frame_from_records), LT_TEAM_PAIR(ControlledPlayStats), LT_PLAYER_LIST(ControlledPlayStats)) \
  X(air_dribble, AirDribbleCalculator, Team, kDefaultModule | kTeamTimeline | kPlayerTimeline, (projected_events_module<AirDribbleCalculator, &ModuleRecords::ball_carry, &air_dribble_module_json>), (air_dribble_frame_stats_from_records), LT_TEAM_PAIR(AirDribbleStats), LT_PLAYER_LIST(AirDribbleStats)) \
  X(expected_goals, ExpectedGoalsCalculator, Team, kTeamTimeline | kPlayerTimeline, (expected_goals_module), (expected_goals_frame_from_records), LT_NO_TEAM, LT_NO_PLAYER) \
  X(boost, BoostCalculator, Team, kDefaultModule | kTeamTimeline | kPlayerTimeline, (boost_module), (boost_frame_from_records), LT_TEAM_PAIR(BoostStats), LT_PLAYER_LIST(BoostStats)) \
  X(bump, BumpCalculator, Team, kDefaultModule | kTeamTimeline | kPlayerTimeline, (projected_events_module<BumpCalculator, &ModuleRecords::bump, &bump_module_json>), (bump_frame_from_records), LT_TEAM_PAIR(BumpTeamStats), LT_PLAYER_LIST(BumpPlayerStats)) \
  X(movement, MovementCalculator, Team, kDefaultModule | kTeamTimeline | kPlayerTimeline, (projected_events_module<MovementCalculator, &ModuleRecords::movement, &movement_module_json>), (movement_frame_from_records), LT_TEAM_PAIR(MovementStats), LT_PLAYER_LIST(MovementStats)) \
  X(positioning, PositioningCalculator, Team, kDefaultModule | kTeamTimeline | kPlayerTimeline, (positioning_module), (positioning_frame_from_records), LT_TEAM_PAIR(PositioningTeamStats), LT_PLAYER_LIST(PositioningStats)) \
  X(powerslide, PowerslideCalculator, Team, kDefaultModule | kTeamTimeline | kPlayerTimeline, (projected_events_module<PowerslideCalculator, &ModuleRecords::powerslide, &powerslide_module_json>), (powerslide_frame_from_records), LT_TEAM_PAIR(PowerslideStats), LT_PLAYER_LIST(PowerslideStats)) \
  X(demo, DemoCalculator, Team, kDefaultModule | kTeamTimeline | kPlayerTimeline, (projected_events_module<DemoCalculator, &ModuleRecords::demo, &demo_module_json>), (demo_frame_from_records), LT_TEAM_PAIR(DemoTeamStats), LT_PLAYER_LIST(DemoPlayerStats))
// clang-format on

// What every layer may know of a module without its types.
struct StatsModuleInfo {
  std::string_view name;
  ModuleFrameForm frame;
  unsigned flags;
  bool has_team_view;
  bool has_player_view;
};

namespace module_list_detail {
#define LT_MODULE_LIST_INFO(name, state, frame, flags, dispatch, builder, team, player) \
  StatsModuleInfo{#name, ModuleFrameForm::frame, flags, !LT_MODULE_LIST_IS_##team, !LT_MODULE_LIST_IS_##player},
#define LT_MODULE_LIST_IS_LT_NO_TEAM 1
#define LT_MODULE_LIST_IS_LT_NO_PLAYER 1
#define LT_MODULE_LIST_IS_LT_TEAM_PAIR(...) 0
#define LT_MODULE_LIST_IS_LT_TEAM_VIEW(...) 0
#define LT_MODULE_LIST_IS_LT_PLAYER_LIST(...) 0
inline constexpr StatsModuleInfo kModules[] = {LUMEN_TALLY_STATS_MODULES(LT_MODULE_LIST_INFO)};
#undef LT_MODULE_LIST_INFO
}  // namespace module_list_detail

// Every builtin module, in registry order.
inline constexpr std::span<const StatsModuleInfo> kStatsModules{module_list_detail::kModules};

// A name the registry answers as another module's ("flip_impulse", the old
// name of "dodge").
struct StatsModuleAlias {
  std::string_view alias;
  std::string_view module;
};
inline constexpr StatsModuleAlias kStatsModuleAliases[] = {{"flip_impulse", "dodge"}};

// The module's index in kStatsModules, or kStatsModules.size(); aliases are
// not resolved here.
constexpr std::size_t stats_module_index(std::string_view name) noexcept {
  std::size_t i = 0;
  while (i < kStatsModules.size() && kStatsModules[i].name != name) ++i;
  return i;
}

// The items of a table expanded from the rows that `keep` takes, each state
// once: two modules may read one calculator. `node` gives an item's node name.
template <const auto& kItems, auto kNode, auto kKeep>
constexpr auto first_of_each_node() {
  using Item = std::remove_cvref_t<decltype(kItems[0])>;
  constexpr auto taken = [](std::size_t i) {
    if (!kKeep(kItems[i])) return false;
    for (std::size_t j = 0; j < i; ++j) {
      if (kNode(kItems[j]) == kNode(kItems[i])) return false;
    }
    return true;
  };
  constexpr std::size_t count = [&] {
    std::size_t n = 0;
    for (std::size_t i = 0; i < std::size(kItems); ++i) n += taken(i) ? 1 : 0;
    return n;
  }();
  std::array<Item, count> out{};
  std::size_t n = 0;
  for (std::size_t i = 0; i < std::size(kItems); ++i) {
    if (taken(i)) out[n++] = kItems[i];
  }
  return out;
}

}  // namespace lumen_tally

#endif  // LUMEN_TALLY_STATS_MODULE_LIST_HPP

// The declarations the rows name: each module's calculator and writer.
#if defined(LUMEN_TALLY_MODULE_LIST_TYPES) && !defined(LUMEN_TALLY_STATS_MODULE_LIST_TYPES_INCLUDED)
#define LUMEN_TALLY_STATS_MODULE_LIST_TYPES_INCLUDED
#include "stats/calculators/backboard.hpp"
#include "stats/calculators/ball_carry.hpp"
#include "stats/calculators/ball_zone.hpp"
#include "stats/calculators/beaten_to_ball.hpp"
#include "stats/calculators/boost.hpp"
#include "stats/calculators/bump.hpp"
#include "stats/calculators/ceiling_shot.hpp"
#include "stats/calculators/center.hpp"
#include "stats/calculators/controlled_play.hpp"
#include "stats/calculators/demo.hpp"
#include "stats/calculators/dodge_reset.hpp"
#include "stats/calculators/double_tap.hpp"
#include "lumen_tally/stats/calculators/expected_goals.hpp"
#include "stats/calculators/fifty_fifty.hpp"
#include "stats/calculators/flick.hpp"
#include "stats/calculators/flip_impulse.hpp"
#include "stats/calculators/goal_tags.hpp"
#include "stats/calculators/half_flip.hpp"
#include "stats/calculators/half_volley.hpp"
#include "stats/calculators/kickoff.hpp"
#include "stats/calculators/match_stats.hpp"
#include "stats/calculators/movement.hpp"
#include "stats/calculators/one_timer.hpp"
#include "stats/calculators/pass.hpp"
#include "stats/calculators/player_possession.hpp"
#include "stats/calculators/positioning.hpp"
#include "stats/calculators/possession.hpp"
#include "stats/calculators/powerslide.hpp"
#include "stats/calculators/rotation.hpp"
#include "stats/calculators/rush.hpp"
#include "stats/calculators/speed_flip.hpp"
#include "stats/calculators/territorial_pressure.hpp"
#include "stats/calculators/touch.hpp"
#include "stats/calculators/wall_aerial.hpp"
#include "stats/calculators/wall_aerial_shot.hpp"
#include "stats/calculators/wavedash.hpp"
#include "lumen_tally/stats/calculators/whiff.hpp"
#include "stats/output/ball_carry_module.hpp"
#include "stats/output/beaten_to_ball_module.hpp"
#include "stats/output/boost_module.hpp"
#include "stats/output/bump_module.hpp"
#include "stats/output/car_mechanics_module.hpp"
#include "stats/output/core_module.hpp"
#include "stats/output/demo_module.hpp"
#include "stats/output/expected_goals_module.hpp"
#include "lumen_tally/stats/output/fifty_fifty_module.hpp"
#include "stats/output/flick_module.hpp"
#include "stats/output/goal_tag_module.hpp"
#include "lumen_tally/stats/output/kickoff_module.hpp"
#include "stats/output/movement_module.hpp"
#include "stats/output/passing_play_modules.hpp"
#include "stats/output/positioning_module.hpp"
#include "stats/output/reset_modules.hpp"
#include "stats/output/rotation_module.hpp"
#include "lumen_tally/stats/output/touch_module.hpp"
#include "stats/output/wall_play_modules.hpp"
#include "stats/output/whiff_module.hpp"
#include "stats/output/zone_possession_modules.hpp"
#endif
