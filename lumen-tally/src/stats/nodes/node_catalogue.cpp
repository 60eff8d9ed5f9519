#include "lumen_tally/stats/nodes/node_catalogue.hpp"

#include "lumen_tally/stats/state_ids/aerial_goal_calculator.hpp"
#include "lumen_tally/stats/state_ids/air_dribble_calculator.hpp"
#include "lumen_tally/stats/state_ids/air_dribble_goal_calculator.hpp"
#include "lumen_tally/stats/state_ids/backboard_bounce_state.hpp"
#include "lumen_tally/stats/state_ids/backboard_calculator.hpp"
#include "lumen_tally/stats/state_ids/ball_carry_calculator.hpp"
#include "lumen_tally/stats/state_ids/ball_frame_state.hpp"
#include "lumen_tally/stats/state_ids/ball_half_calculator.hpp"
#include "lumen_tally/stats/state_ids/ball_third_calculator.hpp"
#include "lumen_tally/stats/state_ids/beaten_to_ball_calculator.hpp"
#include "lumen_tally/stats/state_ids/boost_calculator.hpp"
#include "lumen_tally/stats/state_ids/bump_calculator.hpp"
#include "lumen_tally/stats/state_ids/bump_goal_calculator.hpp"
#include "lumen_tally/stats/state_ids/ceiling_shot_calculator.hpp"
#include "lumen_tally/stats/state_ids/ceiling_shot_goal_calculator.hpp"
#include "lumen_tally/stats/state_ids/center_calculator.hpp"
#include "lumen_tally/stats/state_ids/continuous_ball_control_state.hpp"
#include "lumen_tally/stats/state_ids/controlled_play_calculator.hpp"
#include "lumen_tally/stats/state_ids/counter_attack_goal_calculator.hpp"
#include "lumen_tally/stats/state_ids/demo_calculator.hpp"
#include "lumen_tally/stats/state_ids/demo_goal_calculator.hpp"
#include "lumen_tally/stats/state_ids/dodge_reset_calculator.hpp"
#include "lumen_tally/stats/state_ids/double_tap_calculator.hpp"
#include "lumen_tally/stats/state_ids/double_tap_goal_calculator.hpp"
#include "lumen_tally/stats/state_ids/empty_net_goal_calculator.hpp"
#include "lumen_tally/stats/state_ids/expected_goals_calculator.hpp"
#include "lumen_tally/stats/state_ids/fifty_fifty_calculator.hpp"
#include "lumen_tally/stats/state_ids/fifty_fifty_state.hpp"
#include "lumen_tally/stats/state_ids/flick_calculator.hpp"
#include "lumen_tally/stats/state_ids/flick_goal_calculator.hpp"
#include "lumen_tally/stats/state_ids/flip_impulse_calculator.hpp"
#include "lumen_tally/stats/state_ids/flip_into_ball_goal_calculator.hpp"
#include "lumen_tally/stats/state_ids/flip_reset_goal_calculator.hpp"
#include "lumen_tally/stats/state_ids/frame_events_state.hpp"
#include "lumen_tally/stats/state_ids/frame_info.hpp"
#include "lumen_tally/stats/state_ids/gameplay_state.hpp"
#include "lumen_tally/stats/state_ids/goal_context_state.hpp"
#include "lumen_tally/stats/state_ids/half_flip_calculator.hpp"
#include "lumen_tally/stats/state_ids/half_volley_calculator.hpp"
#include "lumen_tally/stats/state_ids/half_volley_goal_calculator.hpp"
#include "lumen_tally/stats/state_ids/high_aerial_goal_calculator.hpp"
#include "lumen_tally/stats/state_ids/kickoff_calculator.hpp"
#include "lumen_tally/stats/state_ids/kickoff_goal_calculator.hpp"
#include "lumen_tally/stats/state_ids/live_play_state.hpp"
#include "lumen_tally/stats/state_ids/long_distance_goal_calculator.hpp"
#include "lumen_tally/stats/state_ids/loose_possession_calculator.hpp"
#include "lumen_tally/stats/state_ids/match_stats_calculator.hpp"
#include "lumen_tally/stats/state_ids/movement_calculator.hpp"
#include "lumen_tally/stats/state_ids/one_timer_calculator.hpp"
#include "lumen_tally/stats/state_ids/one_timer_goal_calculator.hpp"
#include "lumen_tally/stats/state_ids/own_half_goal_calculator.hpp"
#include "lumen_tally/stats/state_ids/pass_calculator.hpp"
#include "lumen_tally/stats/state_ids/passing_goal_calculator.hpp"
#include "lumen_tally/stats/state_ids/player_control_state.hpp"
#include "lumen_tally/stats/state_ids/player_frame_state.hpp"
#include "lumen_tally/stats/state_ids/player_possession_calculator.hpp"
#include "lumen_tally/stats/state_ids/player_vertical_state.hpp"
#include "lumen_tally/stats/state_ids/positioning_calculator.hpp"
#include "lumen_tally/stats/state_ids/possession_calculator.hpp"
#include "lumen_tally/stats/state_ids/possession_state.hpp"
#include "lumen_tally/stats/state_ids/powerslide_calculator.hpp"
#include "lumen_tally/stats/state_ids/rotation_calculator.hpp"
#include "lumen_tally/stats/state_ids/rush_calculator.hpp"
#include "lumen_tally/stats/state_ids/settings_calculator.hpp"
#include "lumen_tally/stats/state_ids/speed_flip_calculator.hpp"
#include "lumen_tally/stats/state_ids/stats_projection_state.hpp"
#include "lumen_tally/stats/state_ids/stats_timeline_events_state.hpp"
#include "lumen_tally/stats/state_ids/stats_timeline_frame_state.hpp"
#include "lumen_tally/stats/state_ids/sustained_pressure_goal_calculator.hpp"
#include "lumen_tally/stats/state_ids/territorial_pressure_calculator.hpp"
#include "lumen_tally/stats/state_ids/threat_features_state.hpp"
#include "lumen_tally/stats/state_ids/touch_calculator.hpp"
#include "lumen_tally/stats/state_ids/touch_state.hpp"
#include "lumen_tally/stats/state_ids/wall_aerial_calculator.hpp"
#include "lumen_tally/stats/state_ids/wall_aerial_shot_calculator.hpp"
#include "lumen_tally/stats/state_ids/wavedash_calculator.hpp"
#include "lumen_tally/stats/state_ids/whiff_calculator.hpp"

namespace lumen_tally {

namespace {

template <class State>
constexpr NodeCatalogueEntry entry() {
  using Identity = StateIdentity<State>;
  return NodeCatalogueEntry{Identity::node_name, Identity::type_name, Identity::id, &make_provider_node<State>};
}

// Catalogue order.
constexpr NodeCatalogueEntry kCatalogue[] = {
    entry<FrameInfo>(),
    entry<GameplayState>(),
    entry<BallFrameState>(),
    entry<PlayerFrameState>(),
    entry<PlayerControlState>(),
    entry<FrameEventsState>(),
    entry<LivePlayState>(),
    entry<MatchStatsCalculator>(),
    entry<BackboardCalculator>(),
    entry<BackboardBounceState>(),
    entry<CeilingShotCalculator>(),
    entry<CenterCalculator>(),
    entry<ControlledPlayCalculator>(),
    entry<ContinuousBallControlState>(),
    entry<DoubleTapCalculator>(),
    entry<ThreatFeaturesState>(),
    entry<ExpectedGoalsCalculator>(),
    entry<FiftyFiftyCalculator>(),
    entry<FiftyFiftyState>(),
    entry<KickoffCalculator>(),
    entry<PlayerPossessionCalculator>(),
    entry<LoosePossessionCalculator>(),
    entry<PossessionCalculator>(),
    entry<PossessionState>(),
    entry<BallHalfCalculator>(),
    entry<BallThirdCalculator>(),
    entry<TerritorialPressureCalculator>(),
    entry<RushCalculator>(),
    entry<RotationCalculator>(),
    entry<TouchCalculator>(),
    entry<TouchState>(),
    entry<WallAerialCalculator>(),
    entry<WallAerialShotCalculator>(),
    entry<WhiffCalculator>(),
    entry<BeatenToBallCalculator>(),
    entry<HalfVolleyCalculator>(),
    entry<OneTimerCalculator>(),
    entry<PassCalculator>(),
    entry<BallCarryCalculator>(),
    entry<AirDribbleCalculator>(),
    entry<WavedashCalculator>(),
    entry<FlipImpulseCalculator>(),
    entry<SpeedFlipCalculator>(),
    entry<HalfFlipCalculator>(),
    entry<FlickCalculator>(),
    entry<AerialGoalCalculator>(),
    entry<HighAerialGoalCalculator>(),
    entry<LongDistanceGoalCalculator>(),
    entry<OwnHalfGoalCalculator>(),
    entry<EmptyNetGoalCalculator>(),
    entry<CounterAttackGoalCalculator>(),
    entry<SustainedPressureGoalCalculator>(),
    entry<KickoffGoalCalculator>(),
    entry<FlickGoalCalculator>(),
    entry<CeilingShotGoalCalculator>(),
    entry<DoubleTapGoalCalculator>(),
    entry<OneTimerGoalCalculator>(),
    entry<PassingGoalCalculator>(),
    entry<AirDribbleGoalCalculator>(),
    entry<FlipResetGoalCalculator>(),
    entry<FlipIntoBallGoalCalculator>(),
    entry<BumpGoalCalculator>(),
    entry<DemoGoalCalculator>(),
    entry<HalfVolleyGoalCalculator>(),
    entry<GoalContextState>(),
    entry<DodgeResetCalculator>(),
    entry<BoostCalculator>(),
    entry<BumpCalculator>(),
    entry<MovementCalculator>(),
    entry<PowerslideCalculator>(),
    entry<PositioningCalculator>(),
    entry<PlayerVerticalState>(),
    entry<DemoCalculator>(),
    entry<SettingsCalculator>(),
    entry<StatsProjectionState>(),
    entry<StatsTimelineFrameState>(),
    entry<StatsTimelineEventsState>(),
};

}  // namespace

std::span<const NodeCatalogueEntry> node_catalogue() noexcept { return kCatalogue; }

const NodeCatalogueEntry* find_catalogue_entry(std::string_view name) noexcept {
  for (const NodeCatalogueEntry& e : kCatalogue) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

}  // namespace lumen_tally
