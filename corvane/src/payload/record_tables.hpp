#pragma once
// The description of every payload record: its name in failure texts and its
// fields in declaration order. A field's presence follows from its type
// (optional values are optional, labelled lists default to empty, everything
// else is required) unless the row says defaulted.

#include "record_codec.hpp"

namespace corvane::payload_detail {

// The wrappers in which a module object carries its records.
template <class R>
struct StatsPayload {
  R stats;
};
template <class R>
struct PlayerStatsPayload {
  PlayerStatsList<R> player_stats;
};
// One player of a team list.
struct RawPlayerInfo {
  trovine::PlayerId remote_id;
  std::string name;
};
// A label as read, before its texts are interned.
struct OwnedStatLabel {
  std::string key;
  std::string value;
};

#define CV_RECORD(Type, Name, ...)                                                          \
  template <>                                                                               \
  struct RecordTraits<Type> {                                                               \
    using Rec = Type;                                                                       \
    static constexpr std::string_view name = #Name;                                         \
    static constexpr bool flattened = false;                                                \
    static constexpr auto fields = std::to_array<Field>({__VA_ARGS__});               \
  };
#define CV_FLAT_RECORD(Type, ...)                                                           \
  template <>                                                                               \
  struct RecordTraits<Type> {                                                               \
    using Rec = Type;                                                                       \
    static constexpr std::string_view name = #Type;                                         \
    static constexpr bool flattened = true;                                                 \
    static constexpr auto fields = std::to_array<Field>({__VA_ARGS__});               \
  };
#define CV_F(m) field<&Rec::m>(#m)
#define CV_D(m) field<&Rec::m>(#m, Presence::Defaulted)
// A member of a part record of a flattened record, in reading group g.
#define CV_G(g, part, Part, m) field<&Rec::part, &Part::m>(#m, std::nullopt, g)
// A defaulted list of a part that is read but never written.
#define CV_GL(g, part, Part, m) field<&Rec::part, &Part::m>(#m, Presence::Defaulted, g, false)

// Wrappers and the roster record.
template <class R>
struct RecordTraits<TeamPair<R>> {
  using Rec = TeamPair<R>;
  static constexpr std::string_view name = "TeamStatsPayload";
  static constexpr bool flattened = false;
  static constexpr auto fields = std::to_array<Field>({CV_F(team_zero), CV_F(team_one)});
};
template <class R>
struct RecordTraits<StatsPayload<R>> {
  using Rec = StatsPayload<R>;
  static constexpr std::string_view name = "StatsPayload";
  static constexpr bool flattened = false;
  static constexpr auto fields = std::to_array<Field>({CV_F(stats)});
};
template <class R>
struct RecordTraits<PlayerStatsPayload<R>> {
  using Rec = PlayerStatsPayload<R>;
  static constexpr std::string_view name = "PlayerStatsPayload";
  static constexpr bool flattened = false;
  static constexpr auto fields = std::to_array<Field>({CV_F(player_stats)});
};
template <class R>
struct RecordTraits<PlayerStatsEntry<R>> {
  using Rec = PlayerStatsEntry<R>;
  static constexpr std::string_view name = "PlayerStatsEntry";
  static constexpr bool flattened = false;
  static constexpr auto fields = std::to_array<Field>({CV_F(player_id), CV_F(stats)});
};
CV_RECORD(RawPlayerInfo, RawPlayerInfo, CV_F(remote_id), CV_F(name))

// Labelled lists.
CV_RECORD(OwnedStatLabel, OwnedStatLabel, CV_F(key), CV_F(value))
CV_RECORD(lumen_tally::LabeledCountEntry, LabeledCountEntry, CV_F(labels), CV_F(count))
CV_RECORD(lumen_tally::LabeledFloatSumEntry, LabeledFloatSumEntry, CV_F(labels), CV_F(value))
CV_RECORD(LabeledCounts, LabeledCounts, CV_F(entries))
CV_RECORD(LabeledFloatSums, LabeledFloatSums, CV_F(entries))

// Records shared by a team side and a player.
CV_RECORD(AirDribbleStats, AirDribbleStats, CV_F(count), CV_D(ground_to_air_count), CV_D(wall_to_air_count),
          CV_D(total_touch_count), CV_D(max_touch_count), CV_F(total_time), CV_F(total_straight_line_distance),
          CV_F(total_path_distance), CV_F(longest_time), CV_F(furthest_distance), CV_F(fastest_speed),
          CV_F(speed_sum), CV_F(average_horizontal_gap_sum), CV_F(average_vertical_gap_sum),
          CV_F(labeled_event_counts))
CV_RECORD(BallCarryStats, BallCarryStats, CV_F(carry_count), CV_F(total_carry_time),
          CV_F(total_straight_line_distance), CV_F(total_path_distance), CV_F(longest_carry_time),
          CV_F(furthest_carry_distance), CV_F(fastest_carry_speed), CV_F(carry_speed_sum),
          CV_F(average_horizontal_gap_sum), CV_F(average_vertical_gap_sum), CV_F(labeled_event_counts))
CV_RECORD(ControlledPlayStats, ControlledPlayStats, CV_F(count), CV_F(total_time), CV_F(longest_time),
          CV_F(touch_count), CV_F(total_advance_distance))
CV_RECORD(BoostStats, BoostStats, CV_F(tracked_time), CV_F(boost_integral), CV_F(time_zero_boost),
          CV_F(time_hundred_boost), CV_F(time_boost_0_25), CV_F(time_boost_25_50), CV_F(time_boost_50_75),
          CV_F(time_boost_75_100), CV_F(amount_collected), CV_F(amount_collected_inactive),
          CV_F(big_pads_collected_inactive), CV_F(small_pads_collected_inactive), CV_F(amount_stolen),
          CV_F(big_pads_collected), CV_F(small_pads_collected), CV_F(big_pads_stolen), CV_F(small_pads_stolen),
          CV_F(amount_collected_big), CV_F(amount_stolen_big), CV_F(amount_collected_small),
          CV_F(amount_stolen_small), CV_F(amount_respawned), CV_F(overfill_total), CV_F(overfill_from_stolen),
          CV_F(amount_used), CV_F(amount_used_while_grounded), CV_F(amount_used_while_airborne),
          CV_F(amount_used_while_supersonic), CV_F(labeled_amounts), CV_F(labeled_counts))
CV_RECORD(MovementStats, MovementStats, CV_F(tracked_time), CV_F(total_distance), CV_F(speed_integral),
          CV_F(time_slow_speed), CV_F(time_boost_speed), CV_F(time_supersonic_speed), CV_F(time_on_ground),
          CV_F(time_low_air), CV_F(time_high_air), CV_F(labeled_tracked_time))
CV_RECORD(PowerslideStats, PowerslideStats, CV_F(total_duration), CV_F(press_count))

// Team records.
CV_RECORD(BackboardTeamStats, BackboardTeamStats, CV_F(count))
CV_RECORD(DoubleTapTeamStats, DoubleTapTeamStats, CV_F(count))
CV_RECORD(DemoTeamStats, DemoTeamStats, CV_F(demos_inflicted))
CV_RECORD(BumpTeamStats, BumpTeamStats, CV_F(bumps_inflicted), CV_F(team_bumps_inflicted))
CV_RECORD(RotationTeamStats, RotationTeamStats, CV_F(first_man_changes_for_team), CV_F(rotation_count))
CV_RECORD(HalfVolleyTeamStats, HalfVolleyTeamStats, CV_F(count), CV_F(total_ball_speed), CV_F(fastest_ball_speed))
CV_RECORD(OneTimerTeamStats, OneTimerTeamStats, CV_F(count), CV_F(total_ball_speed), CV_F(fastest_ball_speed))
CV_RECORD(PassTeamStats, PassTeamStats, CV_F(completed_pass_count), CV_F(total_pass_distance),
          CV_F(total_pass_advance), CV_F(longest_pass_distance))
CV_RECORD(PositioningTeamStats, PositioningTeamStats, CV_F(tracked_time), CV_F(time_closest_to_ball_team),
          CV_F(time_closest_to_ball_absolute))
CV_RECORD(CenterTeamStats, CenterTeamStats, CV_F(count), CV_F(total_ball_travel_distance),
          CV_F(total_ball_advance_distance), CV_F(total_lateral_centering_distance), CV_F(longest_center_distance))

// The core records: the scoreboard first, then each part in turn. The
// goal-time lists are read when given and never written.
#define CV_CORE_PARTS(g)                                                                          \
  CV_G(g, goal_context, GoalContextCounts, kickoff_goal_count),                                   \
      CV_G(g, goal_context, GoalContextCounts, short_goal_count),                                 \
      CV_G(g, goal_context, GoalContextCounts, medium_goal_count),                                \
      CV_G(g, goal_context, GoalContextCounts, long_goal_count),                                  \
      CV_GL(g, goal_context, GoalContextCounts, goal_times),                                      \
      CV_G(g + 1, goal_buildup, GoalBuildupCounts, counter_attack_goal_count),                    \
      CV_G(g + 1, goal_buildup, GoalBuildupCounts, sustained_pressure_goal_count),                \
      CV_G(g + 1, goal_buildup, GoalBuildupCounts, other_buildup_goal_count),                     \
      CV_G(g + 2, goal_air_times, GoalAirTimes, goal_ball_air_time_sample_count),                 \
      CV_G(g + 2, goal_air_times, GoalAirTimes, cumulative_goal_ball_air_time),                   \
      CV_G(g + 2, goal_air_times, GoalAirTimes, last_goal_ball_air_time),                         \
      CV_GL(g + 2, goal_air_times, GoalAirTimes, goal_ball_air_times)
#define CV_SCOREBOARD CV_F(score), CV_F(goals), CV_F(assists), CV_F(saves), CV_F(shots)
#define CV_CTX(m) CV_G(1, context, CorePlayerGoalContext, m)

CV_FLAT_RECORD(CoreTeamStats, CV_SCOREBOARD, CV_CORE_PARTS(1))
CV_RECORD(GoalContextPosition, GoalContextPosition, CV_F(x), CV_F(y), CV_F(z))
CV_FLAT_RECORD(CorePlayerStats, CV_SCOREBOARD, CV_CTX(goals_conceded_while_last_defender),
               CV_CTX(goals_for_while_most_back), CV_CTX(goals_against_while_most_back),
               CV_CTX(caught_ahead_of_play_on_conceded_goals), CV_CTX(goal_against_boost_sample_count),
               CV_CTX(cumulative_boost_on_goals_against), CV_CTX(last_boost_on_goal_against),
               CV_CTX(goal_against_boost_leadup_sample_count),
               CV_CTX(cumulative_average_boost_in_goal_against_leadup),
               CV_CTX(cumulative_min_boost_in_goal_against_leadup),
               CV_CTX(last_average_boost_in_goal_against_leadup), CV_CTX(last_min_boost_in_goal_against_leadup),
               CV_CTX(goal_against_position_sample_count), CV_CTX(cumulative_goal_against_position_x),
               CV_CTX(cumulative_goal_against_position_y), CV_CTX(cumulative_goal_against_position_z),
               CV_CTX(last_goal_against_position), CV_CTX(scoring_goal_last_touch_position_sample_count),
               CV_CTX(cumulative_scoring_goal_last_touch_position_x),
               CV_CTX(cumulative_scoring_goal_last_touch_position_y),
               CV_CTX(cumulative_scoring_goal_last_touch_position_z),
               CV_CTX(last_scoring_goal_last_touch_position), CV_CORE_PARTS(2), CV_F(scoreboard_source),
               CV_D(header_corrections))

// Match-level records (read only) and the team views (written only).
CV_RECORD(BallHalfStats, BallHalfStats, CV_F(tracked_time), CV_F(team_zero_side_time), CV_F(team_one_side_time),
          CV_F(neutral_time), CV_F(labeled_time))
CV_RECORD(BallThirdStats, BallThirdStats, CV_F(tracked_time), CV_F(team_zero_third_time),
          CV_F(neutral_third_time), CV_F(team_one_third_time), CV_F(labeled_time))
CV_RECORD(PossessionStats, PossessionStats, CV_F(tracked_time), CV_F(team_zero_time), CV_F(team_one_time),
          CV_F(neutral_time), CV_F(labeled_time))
CV_RECORD(TerritorialPressureStats, TerritorialPressureStats, CV_F(tracked_time), CV_F(team_zero_session_count),
          CV_F(team_one_session_count), CV_F(team_zero_session_time), CV_F(team_one_session_time),
          CV_F(team_zero_offensive_half_time), CV_F(team_one_offensive_half_time),
          CV_F(team_zero_offensive_third_time), CV_F(team_one_offensive_third_time),
          CV_F(team_zero_longest_session_time), CV_F(team_one_longest_session_time),
          CV_F(labeled_session_counts), CV_F(labeled_time))
CV_RECORD(RushStats, RushStats, CV_F(team_zero_count), CV_F(team_zero_two_v_one_count),
          CV_F(team_zero_two_v_two_count), CV_F(team_zero_two_v_three_count), CV_F(team_zero_three_v_one_count),
          CV_F(team_zero_three_v_two_count), CV_F(team_zero_three_v_three_count), CV_F(team_one_count),
          CV_F(team_one_two_v_one_count), CV_F(team_one_two_v_two_count), CV_F(team_one_two_v_three_count),
          CV_F(team_one_three_v_one_count), CV_F(team_one_three_v_two_count),
          CV_F(team_one_three_v_three_count), CV_F(labeled_rush_counts))
CV_RECORD(FiftyFiftyStats, FiftyFiftyStats, CV_F(count), CV_F(team_zero_wins), CV_F(team_one_wins),
          CV_F(neutral_outcomes), CV_F(kickoff_count), CV_F(kickoff_team_zero_wins), CV_F(kickoff_team_one_wins),
          CV_F(kickoff_neutral_outcomes), CV_F(team_zero_possession_after_count),
          CV_F(team_one_possession_after_count), CV_F(neutral_possession_after_count),
          CV_F(kickoff_team_zero_possession_after_count), CV_F(kickoff_team_one_possession_after_count),
          CV_F(kickoff_neutral_possession_after_count), CV_F(labeled_event_counts))
CV_RECORD(KickoffStats, KickoffStats, CV_F(count), CV_F(team_zero_wins), CV_F(team_one_wins),
          CV_F(neutral_outcomes), CV_F(team_zero_kickoff_possessions), CV_F(team_one_kickoff_possessions),
          CV_F(team_zero_kickoff_possession_advantages), CV_F(team_one_kickoff_possession_advantages),
          CV_F(contested_kickoff_possessions), CV_F(kickoff_goal_count), CV_F(team_zero_kickoff_goals),
          CV_F(team_one_kickoff_goals), CV_F(win_strength_sample_count), CV_F(cumulative_win_strength),
          CV_F(boost_after_sample_count), CV_F(cumulative_boost_after), CV_F(fake_count), CV_F(missed_count),
          CV_D(team_zero_win_strength_sample_count), CV_D(team_one_win_strength_sample_count),
          CV_D(team_zero_cumulative_win_strength), CV_D(team_one_cumulative_win_strength),
          CV_D(team_zero_boost_after_sample_count), CV_D(team_one_boost_after_sample_count),
          CV_D(team_zero_cumulative_boost_after), CV_D(team_one_cumulative_boost_after),
          CV_D(team_zero_fake_count), CV_D(team_one_fake_count), CV_D(team_zero_missed_count),
          CV_D(team_one_missed_count), CV_F(labeled_event_counts), CV_F(labeled_player_counts))

CV_RECORD(BallHalfTeamView, BallHalfTeamView, CV_F(tracked_time), CV_F(defensive_half_time),
          CV_F(offensive_half_time), CV_F(neutral_time), CV_F(labeled_time))
CV_RECORD(BallThirdTeamView, BallThirdTeamView, CV_F(tracked_time), CV_F(defensive_third_time),
          CV_F(neutral_third_time), CV_F(offensive_third_time), CV_F(labeled_time))
CV_RECORD(PossessionTeamView, PossessionTeamView, CV_F(tracked_time), CV_F(possession_time),
          CV_F(opponent_possession_time), CV_F(neutral_time), CV_F(labeled_time))
CV_RECORD(FiftyFiftyTeamView, FiftyFiftyTeamView, CV_F(count), CV_F(wins), CV_F(losses), CV_F(neutral_outcomes),
          CV_F(kickoff_count), CV_F(kickoff_wins), CV_F(kickoff_losses), CV_F(kickoff_neutral_outcomes),
          CV_F(possession_after_count), CV_F(opponent_possession_after_count),
          CV_F(neutral_possession_after_count), CV_F(kickoff_possession_after_count),
          CV_F(kickoff_opponent_possession_after_count), CV_F(kickoff_neutral_possession_after_count))
CV_RECORD(KickoffTeamView, KickoffTeamView, CV_F(count), CV_F(wins), CV_F(losses), CV_F(neutral_outcomes),
          CV_F(kickoff_possessions), CV_F(opponent_kickoff_possessions), CV_F(kickoff_possession_advantages),
          CV_F(opponent_kickoff_possession_advantages), CV_F(contested_kickoff_possessions),
          CV_F(kickoff_goal_count), CV_F(kickoff_goals_for), CV_F(kickoff_goals_against),
          CV_F(win_strength_sample_count), CV_F(cumulative_win_strength), CV_F(boost_after_sample_count),
          CV_F(cumulative_boost_after), CV_F(fake_count), CV_F(missed_count))
CV_RECORD(RushTeamView, RushTeamView, CV_F(count), CV_F(two_v_one_count), CV_F(two_v_two_count),
          CV_F(two_v_three_count), CV_F(three_v_one_count), CV_F(three_v_two_count), CV_F(three_v_three_count))
CV_RECORD(TerritorialPressureTeamView, TerritorialPressureTeamView, CV_F(tracked_time), CV_F(session_count),
          CV_F(opponent_session_count), CV_F(session_time), CV_F(opponent_session_time),
          CV_F(offensive_half_time), CV_F(offensive_third_time), CV_F(longest_session_time),
          CV_F(opponent_longest_session_time), CV_F(average_session_time))

// Player records.
CV_RECORD(BackboardPlayerStats, BackboardPlayerStats, CV_F(count), CV_F(is_last_backboard),
          CV_F(last_backboard_time), CV_F(last_backboard_frame), CV_F(time_since_last_backboard),
          CV_F(frames_since_last_backboard))
CV_RECORD(BumpPlayerStats, BumpPlayerStats, CV_F(bumps_inflicted), CV_F(bumps_taken), CV_F(team_bumps_inflicted),
          CV_F(team_bumps_taken), CV_F(last_bump_time), CV_F(last_bump_frame), CV_F(last_bump_strength),
          CV_F(max_bump_strength), CV_F(cumulative_bump_strength))
CV_RECORD(CeilingShotStats, CeilingShotStats, CV_F(count), CV_F(high_confidence_count),
          CV_F(is_last_ceiling_shot), CV_F(last_ceiling_shot_time), CV_F(last_ceiling_shot_frame),
          CV_F(time_since_last_ceiling_shot), CV_F(frames_since_last_ceiling_shot), CV_F(last_confidence),
          CV_F(best_confidence), CV_F(cumulative_confidence), CV_F(labeled_event_counts))
CV_RECORD(CenterPlayerStats, CenterPlayerStats, CV_F(count), CV_F(total_ball_travel_distance),
          CV_F(total_ball_advance_distance), CV_F(total_lateral_centering_distance),
          CV_F(longest_center_distance), CV_F(is_last_center), CV_F(last_center_time), CV_F(last_center_frame),
          CV_F(time_since_last_center), CV_F(frames_since_last_center))
CV_RECORD(DemoPlayerStats, DemoPlayerStats, CV_F(demos_inflicted), CV_F(demos_taken))
CV_RECORD(DodgeResetStats, DodgeResetStats, CV_F(count), CV_F(on_ball_count), CV_F(flip_reset_used_count),
          CV_F(flip_reset_unused_count), CV_F(flip_reset_total_time_to_use), CV_F(flip_reset_min_time_to_use))
CV_RECORD(DoubleTapPlayerStats, DoubleTapPlayerStats, CV_F(count), CV_F(is_last_double_tap),
          CV_F(last_double_tap_time), CV_F(last_double_tap_frame), CV_F(time_since_last_double_tap),
          CV_F(frames_since_last_double_tap))
CV_RECORD(FiftyFiftyPlayerStats, FiftyFiftyPlayerStats, CV_F(count), CV_F(wins), CV_F(losses),
          CV_F(neutral_outcomes), CV_F(kickoff_count), CV_F(kickoff_wins), CV_F(kickoff_losses),
          CV_F(kickoff_neutral_outcomes), CV_F(possession_after_count), CV_F(kickoff_possession_after_count),
          CV_F(labeled_event_counts))
CV_RECORD(FlickStats, FlickStats, CV_F(count), CV_F(high_confidence_count), CV_F(is_last_flick),
          CV_F(last_flick_time), CV_F(last_flick_frame), CV_F(time_since_last_flick),
          CV_F(frames_since_last_flick), CV_F(last_confidence), CV_F(best_confidence),
          CV_F(cumulative_confidence), CV_F(cumulative_setup_duration), CV_F(cumulative_ball_speed_change),
          CV_F(labeled_event_counts))
CV_RECORD(FlipResetStats, FlipResetStats, CV_F(count), CV_F(total_time_to_use), CV_F(min_time_to_use))
CV_RECORD(HalfFlipStats, HalfFlipStats, CV_F(count), CV_F(high_confidence_count), CV_F(is_last_half_flip),
          CV_F(last_half_flip_time), CV_F(last_half_flip_frame), CV_F(time_since_last_half_flip),
          CV_F(frames_since_last_half_flip), CV_F(last_quality), CV_F(best_quality), CV_F(cumulative_quality),
          CV_F(labeled_event_counts))
CV_RECORD(HalfVolleyPlayerStats, HalfVolleyPlayerStats, CV_F(count), CV_F(total_ball_speed),
          CV_F(fastest_ball_speed), CV_F(is_last_half_volley), CV_F(last_half_volley_time),
          CV_F(last_half_volley_frame), CV_F(time_since_last_half_volley), CV_F(frames_since_last_half_volley))
CV_RECORD(KickoffPlayerStats, KickoffPlayerStats, CV_F(count), CV_F(touches), CV_F(fakes), CV_F(misses),
          CV_F(support_go_for_boosts), CV_F(support_cheats), CV_F(support_other),
          CV_F(support_distance_sample_count), CV_F(cumulative_support_distance_from_center),
          CV_F(kickoff_goal_count), CV_F(boost_after_sample_count), CV_F(cumulative_boost_after),
          CV_F(labeled_event_counts))
CV_RECORD(OneTimerPlayerStats, OneTimerPlayerStats, CV_F(count), CV_F(total_ball_speed), CV_F(fastest_ball_speed),
          CV_F(total_pass_distance), CV_F(is_last_one_timer), CV_F(last_one_timer_time),
          CV_F(last_one_timer_frame), CV_F(time_since_last_one_timer), CV_F(frames_since_last_one_timer))
CV_RECORD(PassPlayerStats, PassPlayerStats, CV_F(completed_pass_count), CV_F(received_pass_count),
          CV_F(total_pass_distance), CV_F(total_pass_advance), CV_F(longest_pass_distance),
          CV_F(is_last_completed_pass), CV_F(last_completed_pass_time), CV_F(last_completed_pass_frame),
          CV_F(time_since_last_completed_pass), CV_F(frames_since_last_completed_pass))
CV_RECORD(PositioningStats, PositioningStats, CV_F(active_game_time), CV_F(tracked_time),
          CV_F(sum_distance_to_teammates), CV_F(sum_distance_to_ball), CV_F(sum_distance_to_ball_has_possession),
          CV_F(time_has_possession), CV_F(sum_distance_to_ball_no_possession), CV_F(time_no_possession),
          CV_F(time_demolished), CV_F(time_no_teammates), CV_F(time_most_back), CV_F(time_most_forward),
          CV_F(time_mid_role), CV_F(time_other_role), CV_F(time_defensive_third), CV_F(time_neutral_third),
          CV_F(time_offensive_third), CV_F(time_defensive_half), CV_F(time_offensive_half),
          CV_F(time_closest_to_ball_team), CV_F(time_closest_to_ball_absolute), CV_F(time_farthest_from_ball),
          CV_F(time_shadow_defense), CV_F(time_behind_ball), CV_F(time_level_with_ball),
          CV_F(time_in_front_of_ball))
CV_RECORD(RotationPlayerStats, RotationPlayerStats, CV_F(active_game_time), CV_F(time_first_man),
          CV_F(time_second_man), CV_F(time_third_man), CV_F(time_ambiguous_role),
          CV_F(longest_first_man_stint_time), CV_F(first_man_stint_count), CV_F(became_first_man_count),
          CV_F(lost_first_man_count), CV_F(current_role_state))
CV_RECORD(SpeedFlipStats, SpeedFlipStats, CV_F(count), CV_F(high_confidence_count), CV_F(is_last_speed_flip),
          CV_F(last_speed_flip_time), CV_F(last_speed_flip_frame), CV_F(time_since_last_speed_flip),
          CV_F(frames_since_last_speed_flip), CV_F(last_quality), CV_F(best_quality), CV_F(cumulative_quality),
          CV_F(labeled_event_counts))
CV_RECORD(TouchStats, TouchStats, CV_F(touch_count), CV_F(control_touch_count), CV_F(medium_hit_count),
          CV_F(hard_hit_count), CV_F(aerial_touch_count), CV_F(high_aerial_touch_count), CV_D(wall_touch_count),
          CV_D(first_touch_count), CV_F(is_last_touch), CV_F(last_touch_time), CV_F(last_touch_frame),
          CV_F(time_since_last_touch), CV_F(frames_since_last_touch), CV_F(last_ball_speed_change),
          CV_F(max_ball_speed_change), CV_F(cumulative_ball_speed_change), CV_D(total_ball_travel_distance),
          CV_D(total_ball_advance_distance), CV_D(total_ball_retreat_distance), CV_F(labeled_touch_counts),
          CV_F(labeled_action_counts), CV_F(labeled_possession_counts), CV_F(touch_counts_by_role),
          CV_F(touch_counts_by_play_depth))
CV_RECORD(WallAerialStats, WallAerialStats, CV_F(count), CV_F(high_confidence_count), CV_F(is_last_wall_aerial),
          CV_F(last_wall_aerial_time), CV_F(last_wall_aerial_frame), CV_F(time_since_last_wall_aerial),
          CV_F(frames_since_last_wall_aerial), CV_F(last_confidence), CV_F(best_confidence),
          CV_F(cumulative_confidence), CV_F(cumulative_setup_duration), CV_F(cumulative_takeoff_to_touch_time),
          CV_F(cumulative_touch_height))
CV_RECORD(WallAerialShotStats, WallAerialShotStats, CV_F(count), CV_F(high_confidence_count),
          CV_F(is_last_wall_aerial_shot), CV_F(last_wall_aerial_shot_time), CV_F(last_wall_aerial_shot_frame),
          CV_F(time_since_last_wall_aerial_shot), CV_F(frames_since_last_wall_aerial_shot), CV_F(last_confidence),
          CV_F(best_confidence), CV_F(cumulative_confidence), CV_F(cumulative_takeoff_to_shot_time),
          CV_F(cumulative_shot_height))
CV_RECORD(WavedashStats, WavedashStats, CV_F(count), CV_F(high_confidence_count), CV_F(is_last_wavedash),
          CV_F(last_wavedash_time), CV_F(last_wavedash_frame), CV_F(time_since_last_wavedash),
          CV_F(frames_since_last_wavedash), CV_F(last_quality), CV_F(best_quality), CV_F(cumulative_quality),
          CV_F(labeled_event_counts))
CV_RECORD(WhiffStats, WhiffStats, CV_F(whiff_count), CV_F(beaten_to_ball_count), CV_D(disrupted_attempt_count),
          CV_D(aerial_disrupted_attempt_count), CV_F(grounded_whiff_count), CV_F(aerial_whiff_count),
          CV_F(dodge_whiff_count), CV_F(is_last_whiff), CV_F(last_whiff_time), CV_F(last_whiff_frame),
          CV_F(time_since_last_whiff), CV_F(frames_since_last_whiff), CV_F(last_closest_approach_distance),
          CV_F(best_closest_approach_distance), CV_F(cumulative_closest_approach_distance),
          CV_F(labeled_whiff_counts))

#undef CV_CTX
#undef CV_SCOREBOARD
#undef CV_CORE_PARTS
#undef CV_GL
#undef CV_G
#undef CV_D
#undef CV_F
#undef CV_FLAT_RECORD
#undef CV_RECORD

}  // namespace corvane::payload_detail
