#pragma once
// The typed statistics records of the metrics payload, each with its members
// in declaration order: the order in which the collected statistics list
// them, in which their array form gives them and in which the payload writer
// writes them.
//
// Team records and the per-team views of the match-level modules fill the
// team section, player records the player section; the match-level records
// live only while their module is read and become two views.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lumen_tally/stats/labeled_stats.hpp"

namespace corvane {

using lumen_tally::LabeledCounts;
using lumen_tally::LabeledFloatSums;

using OptF32 = std::optional<float>;
using OptFrame = std::optional<std::uint64_t>;

// ---------------------------------------------------------------------------
// Records shared by a team side and a player.

struct AirDribbleStats {
  std::uint32_t count = 0;
  std::uint32_t ground_to_air_count = 0;
  std::uint32_t wall_to_air_count = 0;
  std::uint32_t total_touch_count = 0;
  std::uint32_t max_touch_count = 0;
  float total_time = 0;
  float total_straight_line_distance = 0;
  float total_path_distance = 0;
  float longest_time = 0;
  float furthest_distance = 0;
  float fastest_speed = 0;
  float speed_sum = 0;
  float average_horizontal_gap_sum = 0;
  float average_vertical_gap_sum = 0;
  LabeledCounts labeled_event_counts;
};

struct BallCarryStats {
  std::uint32_t carry_count = 0;
  float total_carry_time = 0;
  float total_straight_line_distance = 0;
  float total_path_distance = 0;
  float longest_carry_time = 0;
  float furthest_carry_distance = 0;
  float fastest_carry_speed = 0;
  float carry_speed_sum = 0;
  float average_horizontal_gap_sum = 0;
  float average_vertical_gap_sum = 0;
  LabeledCounts labeled_event_counts;
};

struct ControlledPlayStats {
  std::uint32_t count = 0;
  float total_time = 0;
  float longest_time = 0;
  std::uint32_t touch_count = 0;
  float total_advance_distance = 0;
};

struct BoostStats {
  float tracked_time = 0;
  float boost_integral = 0;
  float time_zero_boost = 0;
  float time_hundred_boost = 0;
  float time_boost_0_25 = 0;
  float time_boost_25_50 = 0;
  float time_boost_50_75 = 0;
  float time_boost_75_100 = 0;
  float amount_collected = 0;
  float amount_collected_inactive = 0;
  std::uint32_t big_pads_collected_inactive = 0;
  std::uint32_t small_pads_collected_inactive = 0;
  float amount_stolen = 0;
  std::uint32_t big_pads_collected = 0;
  std::uint32_t small_pads_collected = 0;
  std::uint32_t big_pads_stolen = 0;
  std::uint32_t small_pads_stolen = 0;
  float amount_collected_big = 0;
  float amount_stolen_big = 0;
  float amount_collected_small = 0;
  float amount_stolen_small = 0;
  float amount_respawned = 0;
  float overfill_total = 0;
  float overfill_from_stolen = 0;
  float amount_used = 0;
  float amount_used_while_grounded = 0;
  float amount_used_while_airborne = 0;
  float amount_used_while_supersonic = 0;
  LabeledFloatSums labeled_amounts;
  LabeledCounts labeled_counts;
};

struct MovementStats {
  float tracked_time = 0;
  float total_distance = 0;
  float speed_integral = 0;
  float time_slow_speed = 0;
  float time_boost_speed = 0;
  float time_supersonic_speed = 0;
  float time_on_ground = 0;
  float time_low_air = 0;
  float time_high_air = 0;
  LabeledFloatSums labeled_tracked_time;
};

struct PowerslideStats {
  float total_duration = 0;
  std::uint32_t press_count = 0;
};

// ---------------------------------------------------------------------------
// Team records.

struct BackboardTeamStats {
  std::uint32_t count = 0;
};

struct DoubleTapTeamStats {
  std::uint32_t count = 0;
};

struct DemoTeamStats {
  std::uint32_t demos_inflicted = 0;
};

struct BumpTeamStats {
  std::uint32_t bumps_inflicted = 0;
  std::uint32_t team_bumps_inflicted = 0;
};

struct RotationTeamStats {
  std::uint32_t first_man_changes_for_team = 0;
  std::uint32_t rotation_count = 0;
};

struct HalfVolleyTeamStats {
  std::uint32_t count = 0;
  float total_ball_speed = 0;
  float fastest_ball_speed = 0;
};

struct OneTimerTeamStats {
  std::uint32_t count = 0;
  float total_ball_speed = 0;
  float fastest_ball_speed = 0;
};

struct PassTeamStats {
  std::uint32_t completed_pass_count = 0;
  float total_pass_distance = 0;
  float total_pass_advance = 0;
  float longest_pass_distance = 0;
};

struct PositioningTeamStats {
  float tracked_time = 0;
  float time_closest_to_ball_team = 0;
  float time_closest_to_ball_absolute = 0;
};

struct CenterTeamStats {
  std::uint32_t count = 0;
  float total_ball_travel_distance = 0;
  float total_ball_advance_distance = 0;
  float total_lateral_centering_distance = 0;
  float longest_center_distance = 0;
};

// The goal-context parts that both core records carry; in JSON their members
// stand in the record's own object. The two lists are read when given but
// never written to the payload.
struct GoalContextCounts {
  std::uint32_t kickoff_goal_count = 0;
  std::uint32_t short_goal_count = 0;
  std::uint32_t medium_goal_count = 0;
  std::uint32_t long_goal_count = 0;
  std::vector<float> goal_times;
};

struct GoalBuildupCounts {
  std::uint32_t counter_attack_goal_count = 0;
  std::uint32_t sustained_pressure_goal_count = 0;
  std::uint32_t other_buildup_goal_count = 0;
};

struct GoalAirTimes {
  std::uint32_t goal_ball_air_time_sample_count = 0;
  float cumulative_goal_ball_air_time = 0;
  OptF32 last_goal_ball_air_time;
  std::vector<float> goal_ball_air_times;
};

struct CoreTeamStats {
  std::int32_t score = 0;
  std::int32_t goals = 0;
  std::int32_t assists = 0;
  std::int32_t saves = 0;
  std::int32_t shots = 0;
  GoalContextCounts goal_context;
  GoalBuildupCounts goal_buildup;
  GoalAirTimes goal_air_times;
};

// ---------------------------------------------------------------------------
// Match-level records (one per match) and the per-team views made of them.

struct BallHalfStats {
  float tracked_time = 0;
  float team_zero_side_time = 0;
  float team_one_side_time = 0;
  float neutral_time = 0;
  LabeledFloatSums labeled_time;
};

struct BallThirdStats {
  float tracked_time = 0;
  float team_zero_third_time = 0;
  float neutral_third_time = 0;
  float team_one_third_time = 0;
  LabeledFloatSums labeled_time;
};

struct PossessionStats {
  float tracked_time = 0;
  float team_zero_time = 0;
  float team_one_time = 0;
  float neutral_time = 0;
  LabeledFloatSums labeled_time;
};

struct TerritorialPressureStats {
  float tracked_time = 0;
  std::uint32_t team_zero_session_count = 0;
  std::uint32_t team_one_session_count = 0;
  float team_zero_session_time = 0;
  float team_one_session_time = 0;
  float team_zero_offensive_half_time = 0;
  float team_one_offensive_half_time = 0;
  float team_zero_offensive_third_time = 0;
  float team_one_offensive_third_time = 0;
  float team_zero_longest_session_time = 0;
  float team_one_longest_session_time = 0;
  LabeledCounts labeled_session_counts;
  LabeledFloatSums labeled_time;
};

struct RushStats {
  std::uint32_t team_zero_count = 0;
  std::uint32_t team_zero_two_v_one_count = 0;
  std::uint32_t team_zero_two_v_two_count = 0;
  std::uint32_t team_zero_two_v_three_count = 0;
  std::uint32_t team_zero_three_v_one_count = 0;
  std::uint32_t team_zero_three_v_two_count = 0;
  std::uint32_t team_zero_three_v_three_count = 0;
  std::uint32_t team_one_count = 0;
  std::uint32_t team_one_two_v_one_count = 0;
  std::uint32_t team_one_two_v_two_count = 0;
  std::uint32_t team_one_two_v_three_count = 0;
  std::uint32_t team_one_three_v_one_count = 0;
  std::uint32_t team_one_three_v_two_count = 0;
  std::uint32_t team_one_three_v_three_count = 0;
  LabeledCounts labeled_rush_counts;
};

struct FiftyFiftyStats {
  std::uint32_t count = 0;
  std::uint32_t team_zero_wins = 0;
  std::uint32_t team_one_wins = 0;
  std::uint32_t neutral_outcomes = 0;
  std::uint32_t kickoff_count = 0;
  std::uint32_t kickoff_team_zero_wins = 0;
  std::uint32_t kickoff_team_one_wins = 0;
  std::uint32_t kickoff_neutral_outcomes = 0;
  std::uint32_t team_zero_possession_after_count = 0;
  std::uint32_t team_one_possession_after_count = 0;
  std::uint32_t neutral_possession_after_count = 0;
  std::uint32_t kickoff_team_zero_possession_after_count = 0;
  std::uint32_t kickoff_team_one_possession_after_count = 0;
  std::uint32_t kickoff_neutral_possession_after_count = 0;
  LabeledCounts labeled_event_counts;
};

struct KickoffStats {
  std::uint32_t count = 0;
  std::uint32_t team_zero_wins = 0;
  std::uint32_t team_one_wins = 0;
  std::uint32_t neutral_outcomes = 0;
  std::uint32_t team_zero_kickoff_possessions = 0;
  std::uint32_t team_one_kickoff_possessions = 0;
  std::uint32_t team_zero_kickoff_possession_advantages = 0;
  std::uint32_t team_one_kickoff_possession_advantages = 0;
  std::uint32_t contested_kickoff_possessions = 0;
  std::uint32_t kickoff_goal_count = 0;
  std::uint32_t team_zero_kickoff_goals = 0;
  std::uint32_t team_one_kickoff_goals = 0;
  // Match totals; the views carry the per-team values below instead.
  std::uint32_t win_strength_sample_count = 0;
  float cumulative_win_strength = 0;
  std::uint32_t boost_after_sample_count = 0;
  float cumulative_boost_after = 0;
  std::uint32_t fake_count = 0;
  std::uint32_t missed_count = 0;
  std::uint32_t team_zero_win_strength_sample_count = 0;
  std::uint32_t team_one_win_strength_sample_count = 0;
  float team_zero_cumulative_win_strength = 0;
  float team_one_cumulative_win_strength = 0;
  std::uint32_t team_zero_boost_after_sample_count = 0;
  std::uint32_t team_one_boost_after_sample_count = 0;
  float team_zero_cumulative_boost_after = 0;
  float team_one_cumulative_boost_after = 0;
  std::uint32_t team_zero_fake_count = 0;
  std::uint32_t team_one_fake_count = 0;
  std::uint32_t team_zero_missed_count = 0;
  std::uint32_t team_one_missed_count = 0;
  LabeledCounts labeled_event_counts;
  LabeledCounts labeled_player_counts;
};

struct BallHalfTeamView {
  float tracked_time = 0;
  float defensive_half_time = 0;
  float offensive_half_time = 0;
  float neutral_time = 0;
  LabeledFloatSums labeled_time;
};

struct BallThirdTeamView {
  float tracked_time = 0;
  float defensive_third_time = 0;
  float neutral_third_time = 0;
  float offensive_third_time = 0;
  LabeledFloatSums labeled_time;
};

struct PossessionTeamView {
  float tracked_time = 0;
  float possession_time = 0;
  float opponent_possession_time = 0;
  float neutral_time = 0;
  LabeledFloatSums labeled_time;
};

struct FiftyFiftyTeamView {
  std::uint32_t count = 0;
  std::uint32_t wins = 0;
  std::uint32_t losses = 0;
  std::uint32_t neutral_outcomes = 0;
  std::uint32_t kickoff_count = 0;
  std::uint32_t kickoff_wins = 0;
  std::uint32_t kickoff_losses = 0;
  std::uint32_t kickoff_neutral_outcomes = 0;
  std::uint32_t possession_after_count = 0;
  std::uint32_t opponent_possession_after_count = 0;
  std::uint32_t neutral_possession_after_count = 0;
  std::uint32_t kickoff_possession_after_count = 0;
  std::uint32_t kickoff_opponent_possession_after_count = 0;
  std::uint32_t kickoff_neutral_possession_after_count = 0;
};

struct KickoffTeamView {
  std::uint32_t count = 0;
  std::uint32_t wins = 0;
  std::uint32_t losses = 0;
  std::uint32_t neutral_outcomes = 0;
  std::uint32_t kickoff_possessions = 0;
  std::uint32_t opponent_kickoff_possessions = 0;
  std::uint32_t kickoff_possession_advantages = 0;
  std::uint32_t opponent_kickoff_possession_advantages = 0;
  std::uint32_t contested_kickoff_possessions = 0;
  std::uint32_t kickoff_goal_count = 0;
  std::uint32_t kickoff_goals_for = 0;
  std::uint32_t kickoff_goals_against = 0;
  std::uint32_t win_strength_sample_count = 0;
  float cumulative_win_strength = 0;
  std::uint32_t boost_after_sample_count = 0;
  float cumulative_boost_after = 0;
  std::uint32_t fake_count = 0;
  std::uint32_t missed_count = 0;
};

struct RushTeamView {
  std::uint32_t count = 0;
  std::uint32_t two_v_one_count = 0;
  std::uint32_t two_v_two_count = 0;
  std::uint32_t two_v_three_count = 0;
  std::uint32_t three_v_one_count = 0;
  std::uint32_t three_v_two_count = 0;
  std::uint32_t three_v_three_count = 0;
};

struct TerritorialPressureTeamView {
  float tracked_time = 0;
  std::uint32_t session_count = 0;
  std::uint32_t opponent_session_count = 0;
  float session_time = 0;
  float opponent_session_time = 0;
  float offensive_half_time = 0;
  float offensive_third_time = 0;
  float longest_session_time = 0;
  float opponent_longest_session_time = 0;
  float average_session_time = 0;
};

// The views of one side: is_team_zero picks team zero's side. None can fail.
BallHalfTeamView ball_half_team_view(const BallHalfStats& stats, bool is_team_zero);
BallThirdTeamView ball_third_team_view(const BallThirdStats& stats, bool is_team_zero);
PossessionTeamView possession_team_view(const PossessionStats& stats, bool is_team_zero);
FiftyFiftyTeamView fifty_fifty_team_view(const FiftyFiftyStats& stats, bool is_team_zero);
KickoffTeamView kickoff_team_view(const KickoffStats& stats, bool is_team_zero);
RushTeamView rush_team_view(const RushStats& stats, bool is_team_zero);
TerritorialPressureTeamView territorial_pressure_team_view(const TerritorialPressureStats& stats, bool is_team_zero);

// ---------------------------------------------------------------------------
// Player records.

struct GoalContextPosition {
  float x = 0;
  float y = 0;
  float z = 0;
};

struct CorePlayerGoalContext {
  std::uint32_t goals_conceded_while_last_defender = 0;
  std::uint32_t goals_for_while_most_back = 0;
  std::uint32_t goals_against_while_most_back = 0;
  std::uint32_t caught_ahead_of_play_on_conceded_goals = 0;
  std::uint32_t goal_against_boost_sample_count = 0;
  float cumulative_boost_on_goals_against = 0;
  OptF32 last_boost_on_goal_against;
  std::uint32_t goal_against_boost_leadup_sample_count = 0;
  float cumulative_average_boost_in_goal_against_leadup = 0;
  float cumulative_min_boost_in_goal_against_leadup = 0;
  OptF32 last_average_boost_in_goal_against_leadup;
  OptF32 last_min_boost_in_goal_against_leadup;
  std::uint32_t goal_against_position_sample_count = 0;
  float cumulative_goal_against_position_x = 0;
  float cumulative_goal_against_position_y = 0;
  float cumulative_goal_against_position_z = 0;
  std::optional<GoalContextPosition> last_goal_against_position;
  std::uint32_t scoring_goal_last_touch_position_sample_count = 0;
  float cumulative_scoring_goal_last_touch_position_x = 0;
  float cumulative_scoring_goal_last_touch_position_y = 0;
  float cumulative_scoring_goal_last_touch_position_z = 0;
  std::optional<GoalContextPosition> last_scoring_goal_last_touch_position;
};

struct CorePlayerStats {
  std::int32_t score = 0;
  std::int32_t goals = 0;
  std::int32_t assists = 0;
  std::int32_t saves = 0;
  std::int32_t shots = 0;
  CorePlayerGoalContext context;
  GoalContextCounts goal_context;
  GoalBuildupCounts goal_buildup;
  GoalAirTimes goal_air_times;
  // "header" when the scoreboard is the replay header's, "stream" when it is
  // the counters' alone; absent in statistics cached before it was kept.
  std::optional<std::string> scoreboard_source;
  // The scoreboard members the header changed ("score", "goals", ...).
  std::vector<std::string> header_corrections;
};

struct BackboardPlayerStats {
  std::uint32_t count = 0;
  bool is_last_backboard = false;
  OptF32 last_backboard_time;
  OptFrame last_backboard_frame;
  OptF32 time_since_last_backboard;
  OptFrame frames_since_last_backboard;
};

struct BumpPlayerStats {
  std::uint32_t bumps_inflicted = 0;
  std::uint32_t bumps_taken = 0;
  std::uint32_t team_bumps_inflicted = 0;
  std::uint32_t team_bumps_taken = 0;
  OptF32 last_bump_time;
  OptFrame last_bump_frame;
  OptF32 last_bump_strength;
  float max_bump_strength = 0;
  float cumulative_bump_strength = 0;
};

struct CeilingShotStats {
  std::uint32_t count = 0;
  std::uint32_t high_confidence_count = 0;
  bool is_last_ceiling_shot = false;
  OptF32 last_ceiling_shot_time;
  OptFrame last_ceiling_shot_frame;
  OptF32 time_since_last_ceiling_shot;
  OptFrame frames_since_last_ceiling_shot;
  OptF32 last_confidence;
  float best_confidence = 0;
  float cumulative_confidence = 0;
  LabeledCounts labeled_event_counts;
};

struct CenterPlayerStats {
  std::uint32_t count = 0;
  float total_ball_travel_distance = 0;
  float total_ball_advance_distance = 0;
  float total_lateral_centering_distance = 0;
  float longest_center_distance = 0;
  bool is_last_center = false;
  OptF32 last_center_time;
  OptFrame last_center_frame;
  OptF32 time_since_last_center;
  OptFrame frames_since_last_center;
};

struct DemoPlayerStats {
  std::uint32_t demos_inflicted = 0;
  std::uint32_t demos_taken = 0;
};

struct DodgeResetStats {
  std::uint32_t count = 0;
  std::uint32_t on_ball_count = 0;
  std::uint32_t flip_reset_used_count = 0;
  std::uint32_t flip_reset_unused_count = 0;
  float flip_reset_total_time_to_use = 0;
  OptF32 flip_reset_min_time_to_use;
};

struct DoubleTapPlayerStats {
  std::uint32_t count = 0;
  bool is_last_double_tap = false;
  OptF32 last_double_tap_time;
  OptFrame last_double_tap_frame;
  OptF32 time_since_last_double_tap;
  OptFrame frames_since_last_double_tap;
};

struct FiftyFiftyPlayerStats {
  std::uint32_t count = 0;
  std::uint32_t wins = 0;
  std::uint32_t losses = 0;
  std::uint32_t neutral_outcomes = 0;
  std::uint32_t kickoff_count = 0;
  std::uint32_t kickoff_wins = 0;
  std::uint32_t kickoff_losses = 0;
  std::uint32_t kickoff_neutral_outcomes = 0;
  std::uint32_t possession_after_count = 0;
  std::uint32_t kickoff_possession_after_count = 0;
  LabeledCounts labeled_event_counts;
};

struct FlickStats {
  std::uint32_t count = 0;
  std::uint32_t high_confidence_count = 0;
  bool is_last_flick = false;
  OptF32 last_flick_time;
  OptFrame last_flick_frame;
  OptF32 time_since_last_flick;
  OptFrame frames_since_last_flick;
  OptF32 last_confidence;
  float best_confidence = 0;
  float cumulative_confidence = 0;
  float cumulative_setup_duration = 0;
  float cumulative_ball_speed_change = 0;
  LabeledCounts labeled_event_counts;
};

struct FlipResetStats {
  std::uint32_t count = 0;
  float total_time_to_use = 0;
  OptF32 min_time_to_use;
};

struct HalfFlipStats {
  std::uint32_t count = 0;
  std::uint32_t high_confidence_count = 0;
  bool is_last_half_flip = false;
  OptF32 last_half_flip_time;
  OptFrame last_half_flip_frame;
  OptF32 time_since_last_half_flip;
  OptFrame frames_since_last_half_flip;
  OptF32 last_quality;
  float best_quality = 0;
  float cumulative_quality = 0;
  LabeledCounts labeled_event_counts;
};

struct HalfVolleyPlayerStats {
  std::uint32_t count = 0;
  float total_ball_speed = 0;
  float fastest_ball_speed = 0;
  bool is_last_half_volley = false;
  OptF32 last_half_volley_time;
  OptFrame last_half_volley_frame;
  OptF32 time_since_last_half_volley;
  OptFrame frames_since_last_half_volley;
};

struct KickoffPlayerStats {
  std::uint32_t count = 0;
  std::uint32_t touches = 0;
  std::uint32_t fakes = 0;
  std::uint32_t misses = 0;
  std::uint32_t support_go_for_boosts = 0;
  std::uint32_t support_cheats = 0;
  std::uint32_t support_other = 0;
  std::uint32_t support_distance_sample_count = 0;
  float cumulative_support_distance_from_center = 0;
  std::uint32_t kickoff_goal_count = 0;
  std::uint32_t boost_after_sample_count = 0;
  float cumulative_boost_after = 0;
  LabeledCounts labeled_event_counts;
};

struct OneTimerPlayerStats {
  std::uint32_t count = 0;
  float total_ball_speed = 0;
  float fastest_ball_speed = 0;
  float total_pass_distance = 0;
  bool is_last_one_timer = false;
  OptF32 last_one_timer_time;
  OptFrame last_one_timer_frame;
  OptF32 time_since_last_one_timer;
  OptFrame frames_since_last_one_timer;
};

struct PassPlayerStats {
  std::uint32_t completed_pass_count = 0;
  std::uint32_t received_pass_count = 0;
  float total_pass_distance = 0;
  float total_pass_advance = 0;
  float longest_pass_distance = 0;
  bool is_last_completed_pass = false;
  OptF32 last_completed_pass_time;
  OptFrame last_completed_pass_frame;
  OptF32 time_since_last_completed_pass;
  OptFrame frames_since_last_completed_pass;
};

struct PositioningStats {
  float active_game_time = 0;
  float tracked_time = 0;
  float sum_distance_to_teammates = 0;
  float sum_distance_to_ball = 0;
  float sum_distance_to_ball_has_possession = 0;
  float time_has_possession = 0;
  float sum_distance_to_ball_no_possession = 0;
  float time_no_possession = 0;
  float time_demolished = 0;
  float time_no_teammates = 0;
  float time_most_back = 0;
  float time_most_forward = 0;
  float time_mid_role = 0;
  float time_other_role = 0;
  float time_defensive_third = 0;
  float time_neutral_third = 0;
  float time_offensive_third = 0;
  float time_defensive_half = 0;
  float time_offensive_half = 0;
  float time_closest_to_ball_team = 0;
  float time_closest_to_ball_absolute = 0;
  float time_farthest_from_ball = 0;
  float time_shadow_defense = 0;
  float time_behind_ball = 0;
  float time_level_with_ball = 0;
  float time_in_front_of_ball = 0;
};

enum class RotationRole : std::uint8_t { Unknown, FirstMan, SecondMan, ThirdMan, Ambiguous };

struct RotationPlayerStats {
  float active_game_time = 0;
  float time_first_man = 0;
  float time_second_man = 0;
  float time_third_man = 0;
  float time_ambiguous_role = 0;
  float longest_first_man_stint_time = 0;
  std::uint32_t first_man_stint_count = 0;
  std::uint32_t became_first_man_count = 0;
  std::uint32_t lost_first_man_count = 0;
  RotationRole current_role_state = RotationRole::Unknown;
};

struct SpeedFlipStats {
  std::uint32_t count = 0;
  std::uint32_t high_confidence_count = 0;
  bool is_last_speed_flip = false;
  OptF32 last_speed_flip_time;
  OptFrame last_speed_flip_frame;
  OptF32 time_since_last_speed_flip;
  OptFrame frames_since_last_speed_flip;
  OptF32 last_quality;
  float best_quality = 0;
  float cumulative_quality = 0;
  LabeledCounts labeled_event_counts;
};

struct TouchStats {
  std::uint32_t touch_count = 0;
  std::uint32_t control_touch_count = 0;
  std::uint32_t medium_hit_count = 0;
  std::uint32_t hard_hit_count = 0;
  std::uint32_t aerial_touch_count = 0;
  std::uint32_t high_aerial_touch_count = 0;
  std::uint32_t wall_touch_count = 0;
  std::uint32_t first_touch_count = 0;
  bool is_last_touch = false;
  OptF32 last_touch_time;
  OptFrame last_touch_frame;
  OptF32 time_since_last_touch;
  OptFrame frames_since_last_touch;
  OptF32 last_ball_speed_change;
  float max_ball_speed_change = 0;
  float cumulative_ball_speed_change = 0;
  float total_ball_travel_distance = 0;
  float total_ball_advance_distance = 0;
  float total_ball_retreat_distance = 0;
  LabeledCounts labeled_touch_counts;
  LabeledCounts labeled_action_counts;
  LabeledCounts labeled_possession_counts;
  LabeledCounts touch_counts_by_role;
  LabeledCounts touch_counts_by_play_depth;
};

struct WallAerialStats {
  std::uint32_t count = 0;
  std::uint32_t high_confidence_count = 0;
  bool is_last_wall_aerial = false;
  OptF32 last_wall_aerial_time;
  OptFrame last_wall_aerial_frame;
  OptF32 time_since_last_wall_aerial;
  OptFrame frames_since_last_wall_aerial;
  OptF32 last_confidence;
  float best_confidence = 0;
  float cumulative_confidence = 0;
  float cumulative_setup_duration = 0;
  float cumulative_takeoff_to_touch_time = 0;
  float cumulative_touch_height = 0;
};

struct WallAerialShotStats {
  std::uint32_t count = 0;
  std::uint32_t high_confidence_count = 0;
  bool is_last_wall_aerial_shot = false;
  OptF32 last_wall_aerial_shot_time;
  OptFrame last_wall_aerial_shot_frame;
  OptF32 time_since_last_wall_aerial_shot;
  OptFrame frames_since_last_wall_aerial_shot;
  OptF32 last_confidence;
  float best_confidence = 0;
  float cumulative_confidence = 0;
  float cumulative_takeoff_to_shot_time = 0;
  float cumulative_shot_height = 0;
};

struct WavedashStats {
  std::uint32_t count = 0;
  std::uint32_t high_confidence_count = 0;
  bool is_last_wavedash = false;
  OptF32 last_wavedash_time;
  OptFrame last_wavedash_frame;
  OptF32 time_since_last_wavedash;
  OptFrame frames_since_last_wavedash;
  OptF32 last_quality;
  float best_quality = 0;
  float cumulative_quality = 0;
  LabeledCounts labeled_event_counts;
};

struct WhiffStats {
  std::uint32_t whiff_count = 0;
  std::uint32_t beaten_to_ball_count = 0;
  std::uint32_t disrupted_attempt_count = 0;
  std::uint32_t aerial_disrupted_attempt_count = 0;
  std::uint32_t grounded_whiff_count = 0;
  std::uint32_t aerial_whiff_count = 0;
  std::uint32_t dodge_whiff_count = 0;
  bool is_last_whiff = false;
  OptF32 last_whiff_time;
  OptFrame last_whiff_frame;
  OptF32 time_since_last_whiff;
  OptFrame frames_since_last_whiff;
  OptF32 last_closest_approach_distance;
  OptF32 best_closest_approach_distance;
  float cumulative_closest_approach_distance = 0;
  LabeledCounts labeled_whiff_counts;
};

}  // namespace corvane
