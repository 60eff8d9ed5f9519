#include "lumen_tally/stats/output/stat_records_json.hpp"

#include <utility>

#include "lumen_tally/stats/nodes/zone_possession_records.hpp"
#include "lumen_tally/stats/output/module_records.hpp"
#include "lumen_tally/stats/output/stat_json.hpp"
#include "lumen_tally/stats/stat_labels.hpp"

namespace lumen_tally {

namespace {

// Record fillers: the record's members, in declaration order, into `o`.

void fill_controlled_play(Json& o, const ControlledPlayStats& s) {
  write_count_field(o, "count", s.count);
  write_float_field(o, "total_time", s.total_time);
  write_float_field(o, "longest_time", s.longest_time);
  write_count_field(o, "touch_count", s.touch_count);
  write_float_field(o, "total_advance_distance", s.total_advance_distance);
}

void fill_air_dribble(Json& o, const AirDribbleStats& s) {
  write_count_field(o, "count", s.count);
  write_count_field(o, "ground_to_air_count", s.ground_to_air_count);
  write_count_field(o, "wall_to_air_count", s.wall_to_air_count);
  write_count_field(o, "total_touch_count", s.total_touch_count);
  write_count_field(o, "max_touch_count", s.max_touch_count);
  write_float_field(o, "total_time", s.total_time);
  write_float_field(o, "total_straight_line_distance", s.total_straight_line_distance);
  write_float_field(o, "total_path_distance", s.total_path_distance);
  write_float_field(o, "longest_time", s.longest_time);
  write_float_field(o, "furthest_distance", s.furthest_distance);
  write_float_field(o, "fastest_speed", s.fastest_speed);
  write_float_field(o, "speed_sum", s.speed_sum);
  write_float_field(o, "average_horizontal_gap_sum", s.average_horizontal_gap_sum);
  write_float_field(o, "average_vertical_gap_sum", s.average_vertical_gap_sum);
  write_nonempty_labeled_counts_field(o, "labeled_event_counts", s.labeled_event_counts);
}

void fill_bump_team(Json& o, const BumpTeamStats& s) {
  write_count_field(o, "bumps_inflicted", s.bumps_inflicted);
  write_count_field(o, "team_bumps_inflicted", s.team_bumps_inflicted);
}

void fill_bump_player(Json& o, const BumpPlayerStats& s) {
  write_count_field(o, "bumps_inflicted", s.bumps_inflicted);
  write_count_field(o, "bumps_taken", s.bumps_taken);
  write_count_field(o, "team_bumps_inflicted", s.team_bumps_inflicted);
  write_count_field(o, "team_bumps_taken", s.team_bumps_taken);
  write_opt_float_field(o, "last_bump_time", s.last_bump_time);
  write_opt_frame_field(o, "last_bump_frame", s.last_bump_frame);
  write_opt_float_field(o, "last_bump_strength", s.last_bump_strength);
  write_float_field(o, "max_bump_strength", s.max_bump_strength);
  write_float_field(o, "cumulative_bump_strength", s.cumulative_bump_strength);
}

void fill_movement(Json& o, const MovementStats& s) {
  write_float_field(o, "tracked_time", s.tracked_time);
  write_float_field(o, "total_distance", s.total_distance);
  write_float_field(o, "speed_integral", s.speed_integral);
  write_float_field(o, "time_slow_speed", s.time_slow_speed);
  write_float_field(o, "time_boost_speed", s.time_boost_speed);
  write_float_field(o, "time_supersonic_speed", s.time_supersonic_speed);
  write_float_field(o, "time_on_ground", s.time_on_ground);
  write_float_field(o, "time_low_air", s.time_low_air);
  write_float_field(o, "time_high_air", s.time_high_air);
  write_nonempty_labeled_float_sums_field(o, "labeled_tracked_time", s.labeled_tracked_time);
}

void fill_powerslide(Json& o, const PowerslideStats& s) {
  write_float_field(o, "total_duration", s.total_duration);
  write_count_field(o, "press_count", s.press_count);
}

void fill_demo_team(Json& o, const DemoTeamStats& s) { write_count_field(o, "demos_inflicted", s.demos_inflicted); }

void fill_demo_player(Json& o, const DemoPlayerStats& s) {
  write_count_field(o, "demos_inflicted", s.demos_inflicted);
  write_count_field(o, "demos_taken", s.demos_taken);
}

// The record's object, complete before it is added, so a failure leaves the
// enclosing object without the member.
template <class Record>
void write_record_field(Json& object, std::string_view name, const Record& stats,
                        void (*fill)(Json&, const Record&)) {
  Json record = Json::object();
  fill(record, stats);
  write_value_field(object, name, std::move(record));
}

}  // namespace

void controlled_play_stats_to_json(Json& object, std::string_view name, const ControlledPlayStats& stats) {
  write_record_field(object, name, stats, fill_controlled_play);
}
void air_dribble_stats_to_json(Json& object, std::string_view name, const AirDribbleStats& stats) {
  write_record_field(object, name, stats, fill_air_dribble);
}
void bump_team_stats_to_json(Json& object, std::string_view name, const BumpTeamStats& stats) {
  write_record_field(object, name, stats, fill_bump_team);
}
void write_movement_stats_field(Json& object, std::string_view name, const MovementStats& stats) {
  write_value_field(object, name, movement_stats_to_json(stats));
}
void powerslide_stats_to_json(Json& object, std::string_view name, const PowerslideStats& stats) {
  write_record_field(object, name, stats, fill_powerslide);
}
void demo_team_stats_to_json(Json& object, std::string_view name, const DemoTeamStats& stats) {
  write_record_field(object, name, stats, fill_demo_team);
}

Json movement_stats_to_json(const MovementStats& stats) {
  Json record = Json::object();
  fill_movement(record, stats);
  return record;
}

void write_controlled_play_player_stats(Json& module, const std::vector<PlayerEntry<ControlledPlayStats>>& players) {
  write_players(module, players, fill_controlled_play);
}
void write_air_dribble_player_stats(Json& module, const std::vector<PlayerEntry<AirDribbleStats>>& players) {
  write_players(module, players, fill_air_dribble);
}
void write_bump_player_stats(Json& module, const std::vector<PlayerEntry<BumpPlayerStats>>& players) {
  write_players(module, players, fill_bump_player);
}
void write_powerslide_player_stats(Json& module, const std::vector<PlayerEntry<PowerslideStats>>& players) {
  write_players(module, players, fill_powerslide);
}
void write_demo_player_stats(Json& module, const std::vector<PlayerEntry<DemoPlayerStats>>& players) {
  write_players(module, players, fill_demo_player);
}

void write_pickup_field_half_field(Json& event, std::uint8_t stored) {
  write_text_field(event, "field_half", pickup_field_half_text(stored));
}
void write_pickup_activity_field(Json& event, std::uint8_t stored) {
  write_text_field(event, "activity", pickup_activity_text(stored));
}
void write_pickup_detection_field(Json& event, std::uint8_t stored) {
  write_text_field(event, "detection", pickup_detection_text(stored));
}
void write_pickup_pad_zone_field(Json& event, std::uint8_t stored) {
  write_text_field(event, "pad_zone", pad_zone_text(stored));
}
void write_player_activity_state_field(Json& event, std::uint8_t stored) {
  write_text_field(event, "state", player_activity_state_text(stored));
}
void write_field_third_state_field(Json& event, std::uint8_t stored) {
  write_text_field(event, "state", field_third_state_text(stored));
}
void write_field_half_state_field(Json& event, std::uint8_t stored) {
  write_text_field(event, "state", field_half_state_text(stored));
}
void write_ball_depth_state_field(Json& event, std::uint8_t stored) {
  write_text_field(event, "state", ball_depth_state_text(stored));
}
void write_depth_role_state_field(Json& event, std::uint8_t stored) {
  write_text_field(event, "state", depth_role_text(stored));
}
void write_shadow_defense_state_field(Json& event) { write_text_field(event, "state", kShadowDefenseStateText); }

void write_ball_proximity_state_field(Json& event, bool closest_to_ball_team, bool closest_to_ball_absolute,
                                      bool farthest_from_ball) {
  Json state = Json::object();
  write_flag_field(state, "closest_to_ball_team", closest_to_ball_team);
  write_flag_field(state, "closest_to_ball_absolute", closest_to_ball_absolute);
  write_flag_field(state, "farthest_from_ball", farthest_from_ball);
  write_value_field(event, "state", std::move(state));
}

}  // namespace lumen_tally
