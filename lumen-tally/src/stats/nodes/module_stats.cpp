#include "lumen_tally/stats/nodes/module_stats.hpp"

#include "lumen_tally/stats/calculators/ball_carry.hpp"
#include "lumen_tally/stats/calculators/ball_zone.hpp"
#include "lumen_tally/stats/calculators/boost.hpp"
#include "lumen_tally/stats/calculators/bump.hpp"
#include "lumen_tally/stats/calculators/controlled_play.hpp"
#include "lumen_tally/stats/calculators/demo.hpp"
#include "lumen_tally/stats/calculators/dodge_reset.hpp"
#include "lumen_tally/stats/calculators/fifty_fifty.hpp"
#include "lumen_tally/stats/calculators/kickoff.hpp"
#include "lumen_tally/stats/calculators/match_stats.hpp"
#include "lumen_tally/stats/calculators/movement.hpp"
#include "lumen_tally/stats/calculators/positioning.hpp"
#include "lumen_tally/stats/calculators/rotation.hpp"
#include "lumen_tally/stats/calculators/rush.hpp"
#include "lumen_tally/stats/calculators/territorial_pressure.hpp"
#include "lumen_tally/stats/nodes/mechanic_groups.hpp"
#include "lumen_tally/stats/nodes/stats_projection.hpp"
#include "lumen_tally/stats/output/fifty_fifty_module.hpp"
#include "lumen_tally/stats/output/kickoff_module.hpp"
#include "lumen_tally/stats/output/positioning_module.hpp"
#include "lumen_tally/stats/output/reset_modules.hpp"
#include "lumen_tally/stats/output/rotation_module.hpp"

namespace lumen_tally {

namespace {

template <class Group, class Record, class Add>
void fold_all(Group& group, const std::vector<Record>& list, Add add) {
  group = Group{};
  for (const Record& record : list) add(group, record);
}

// The finished spans, then the one still open.
template <class Stats, class Calculator, class Add>
void fold_zone(Stats& stats, const Calculator& calculator, Add add) {
  stats = Stats{};
  for (const BallZoneSpan& span : calculator.events) add(stats, span);
  if (calculator.open_span) add(stats, *calculator.open_span);
}

// The finished sessions, then the running one ended now, with the live time
// so far as the tracked time.
TerritorialPressureStats fold_pressure(const TerritorialPressureCalculator& calculator, float live_time) {
  TerritorialPressureStats stats;
  for (const TerritorialPressureSession& session : calculator.sessions) {
    territorial_pressure_group_add_session(stats, session);
  }
  stats.tracked_time = live_time;
  if (calculator.active_session && calculator.last_frame) {
    const ActivePressureSession& s = *calculator.active_session;
    territorial_pressure_group_add_session(
        stats, TerritorialPressureSession{s.start_time, s.start_frame, calculator.last_frame->time,
                                          calculator.last_frame->frame_number, s.team_is_team_0, s.duration,
                                          s.offensive_half_time, s.offensive_third_time, PressureEndReason::ReplayEnd});
  }
  return stats;
}

// The finished segments, then the open ones by start frame and player.
MovementGroup fold_movement(const MovementCalculator& calculator) {
  MovementGroup group;
  for (const MovementEvent& segment : calculator.events) movement_group_add_segment(group, segment);
  for (const MovementEvent& segment : calculator.sorted_open_segments()) movement_group_add_segment(group, segment);
  return group;
}

}  // namespace

void compute_folded_groups(StatsProjectionState& state, const ModuleStatsSources& sources) {
  if (sources.match_stats != nullptr) {
    // The scoreboard changes and the goal involvements credit different
    // members of a player's record; each records the player's team.
    state.core_players.clear();
    state.player_teams.clear();
    for (const CorePlayerEvent& event : sources.match_stats->player_events) {
      state.player_teams[event.player] = event.is_team_0;
      apply_core_player_event(state.core_players[event.player], event);
    }
    for (const CorePlayerGoalEvent& event : sources.match_stats->player_goal_events) {
      state.player_teams[event.player] = event.is_team_0;
      apply_core_player_goal_event(state.core_players[event.player], event);
    }
  }
  if (sources.final_scoreboards != nullptr) {
    // A player the stream never credited still gets a record.
    for (const HeaderScoreboardEntry& entry : *sources.final_scoreboards) {
      state.player_teams.try_emplace(entry.player, entry.team_zero);
      apply_header_scoreboard(state.core_players[entry.player], entry.scoreboard);
    }
  }
  if (sources.fifty_fifty != nullptr) {
    fold_all(state.fifty_fifty, sources.fifty_fifty->events, &fifty_fifty_group_add_event);
  }
  if (sources.kickoff != nullptr) fold_all(state.kickoff, sources.kickoff->events, &kickoff_group_add_event);
  if (sources.rush != nullptr) fold_all(state.rush, sources.rush->events, &rush_group_add_event);
  if (sources.dodge_reset != nullptr) {
    // The refreshes and the confirmed uses feed different members of one
    // record, so the order between the two lists is no matter.
    const DodgeResetCalculator& resets = *sources.dodge_reset;
    fold_all(state.dodge_reset, resets.dodge_reset_events, &dodge_reset_group_add_event);
    for (const ResolvedFlipReset& use : resets.resolved_resets) dodge_reset_group_add_reset_use(state.dodge_reset, use);
    fold_all(state.flip_reset, resets.flip_reset_events, &flip_reset_group_add_event);
  }
  // Carries and air dribbles land in the records of their kind.
  if (sources.ball_carry != nullptr || sources.air_dribble != nullptr) state.ball_carry = BallCarryGroup{};
  if (sources.ball_carry != nullptr) {
    for (const BallCarryEvent& event : sources.ball_carry->events) ball_carry_group_add_event(state.ball_carry, event);
  }
  if (sources.air_dribble != nullptr) {
    for (const BallCarryEvent& event : sources.air_dribble->events) ball_carry_group_add_event(state.ball_carry, event);
  }
  if (sources.bump != nullptr) fold_all(state.bump, sources.bump->events, &bump_group_add_event<BumpEvent>);
  if (sources.demo != nullptr) fold_all(state.demo, sources.demo->events, &demo_group_add_event<DemolitionEvent>);
  if (sources.controlled_play != nullptr) {
    fold_all(state.controlled_play, sources.controlled_play->events, &controlled_play_group_add_event);
  }
  if (sources.ball_half != nullptr) fold_zone(state.ball_half, *sources.ball_half, &ball_half_group_add_event);
  if (sources.ball_third != nullptr) fold_zone(state.ball_third, *sources.ball_third, &ball_third_group_add_event);
  if (sources.pressure != nullptr) state.territorial_pressure = fold_pressure(*sources.pressure, sources.live_time);
  if (sources.rotation != nullptr) state.rotation = rotation_group_rebuild(*sources.rotation);
  if (sources.positioning != nullptr) state.positioning = positioning_group_rebuild(*sources.positioning);
  // A copy of the calculator's running statistics.
  if (sources.boost != nullptr) state.boost = sources.boost->stats;
  if (sources.movement != nullptr) state.movement = fold_movement(*sources.movement);
}

}  // namespace lumen_tally
