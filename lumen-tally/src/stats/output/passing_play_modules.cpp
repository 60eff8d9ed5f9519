#include "lumen_tally/stats/output/passing_play_modules.hpp"

#include <nlohmann/json.hpp>

#include "lumen_tally/stats/calculators/center.hpp"
#include "lumen_tally/stats/calculators/half_volley.hpp"
#include "lumen_tally/stats/calculators/one_timer.hpp"
#include "lumen_tally/stats/calculators/pass.hpp"
#include "lumen_tally/stats/output/module_record_builders.hpp"
#include "lumen_tally/stats/output/stat_json.hpp"

namespace lumen_tally {

namespace {

// The five recency members, under the names of the module's event. The
// members are only read.
template <class Record>
void write_recency(Json& o, const Record& record, std::string_view event) {
  const RecencyMembers r = recency_members(const_cast<Record&>(record));
  std::string key;
  const auto name = [&](std::string_view prefix) -> std::string& {
    key.assign(prefix);
    key.append(event);
    return key;
  };
  write_flag_field(o, name("is_last_"), r.is_last);
  write_opt_float_field(o, name("last_").append("_time"), r.last_time);
  write_opt_frame_field(o, name("last_").append("_frame"), r.last_frame);
  write_opt_float_field(o, name("time_since_last_"), r.time_since);
  write_opt_frame_field(o, name("frames_since_last_"), r.frames_since);
}

void fill_pass_team(Json& o, const PassTeamStats& s) {
  write_count_field(o, "completed_pass_count", s.completed_pass_count);
  write_float_field(o, "total_pass_distance", s.total_pass_distance);
  write_float_field(o, "total_pass_advance", s.total_pass_advance);
  write_float_field(o, "longest_pass_distance", s.longest_pass_distance);
}

void fill_pass_player(Json& o, const PassPlayerStats& s) {
  write_count_field(o, "completed_pass_count", s.completed_pass_count);
  write_count_field(o, "received_pass_count", s.received_pass_count);
  write_float_field(o, "total_pass_distance", s.total_pass_distance);
  write_float_field(o, "total_pass_advance", s.total_pass_advance);
  write_float_field(o, "longest_pass_distance", s.longest_pass_distance);
  write_recency(o, s, "completed_pass");
}

void fill_ball_speed_team(Json& o, const OneTimerTeamStats& s) {
  write_count_field(o, "count", s.count);
  write_float_field(o, "total_ball_speed", s.total_ball_speed);
  write_float_field(o, "fastest_ball_speed", s.fastest_ball_speed);
}

void fill_one_timer_player(Json& o, const OneTimerPlayerStats& s) {
  write_count_field(o, "count", s.count);
  write_float_field(o, "total_ball_speed", s.total_ball_speed);
  write_float_field(o, "fastest_ball_speed", s.fastest_ball_speed);
  write_float_field(o, "total_pass_distance", s.total_pass_distance);
  write_recency(o, s, "one_timer");
}

void fill_half_volley_player(Json& o, const HalfVolleyPlayerStats& s) {
  write_count_field(o, "count", s.count);
  write_float_field(o, "total_ball_speed", s.total_ball_speed);
  write_float_field(o, "fastest_ball_speed", s.fastest_ball_speed);
  write_recency(o, s, "half_volley");
}

template <class Record>
void fill_center_totals(Json& o, const Record& s) {
  write_count_field(o, "count", s.count);
  write_float_field(o, "total_ball_travel_distance", s.total_ball_travel_distance);
  write_float_field(o, "total_ball_advance_distance", s.total_ball_advance_distance);
  write_float_field(o, "total_lateral_centering_distance", s.total_lateral_centering_distance);
  write_float_field(o, "longest_center_distance", s.longest_center_distance);
}

void fill_center_team(Json& o, const CenterTeamStats& s) { fill_center_totals(o, s); }

void fill_center_player(Json& o, const CenterPlayerStats& s) {
  fill_center_totals(o, s);
  write_recency(o, s, "center");
}

template <class Record>
void write_record(Json& object, std::string_view name, const Record& stats, void (*fill)(Json&, const Record&)) {
  Json record = Json::object();
  fill(record, stats);
  write_value_field(object, name, std::move(record));
}

void write_present_position(Json& o, std::string_view key, const std::optional<trovine::Vector3f>& position) {
  if (position) write_vector_field(o, key, *position);
}

// The module object of a team-form module with events.
template <class Group, class Player, class Team, class Event>
Result<Json> module_json(const Group& group, void (*team)(Json&, std::string_view, const Team&),
                         void (*players)(Json&, const std::vector<PlayerEntry<Player>>&),
                         std::span<const Event> events, Json (*one)(const Event&)) {
  return to_stats_json([&](Json& module) {
    team(module, "team_zero", group.team_zero);
    team(module, "team_one", group.team_one);
    players(module, sorted_player_entries(group.players));
    write_value_field(module, "events", events_json(events, one));
  });
}

}  // namespace

void pass_team_stats_to_json(Json& object, std::string_view name, const PassTeamStats& stats) {
  write_record(object, name, stats, fill_pass_team);
}
void ball_speed_team_stats_to_json(Json& object, std::string_view name, const OneTimerTeamStats& stats) {
  write_record(object, name, stats, fill_ball_speed_team);
}
void center_team_stats_to_json(Json& object, std::string_view name, const CenterTeamStats& stats) {
  write_record(object, name, stats, fill_center_team);
}

void write_pass_player_stats(Json& module, const std::vector<PlayerEntry<PassPlayerStats>>& players) {
  write_players(module, players, fill_pass_player);
}
void write_one_timer_player_stats(Json& module, const std::vector<PlayerEntry<OneTimerPlayerStats>>& players) {
  write_players(module, players, fill_one_timer_player);
}
void write_center_player_stats(Json& module, const std::vector<PlayerEntry<CenterPlayerStats>>& players) {
  write_players(module, players, fill_center_player);
}
void write_half_volley_player_stats(Json& module, const std::vector<PlayerEntry<HalfVolleyPlayerStats>>& players) {
  write_players(module, players, fill_half_volley_player);
}

void write_pass_kind_field(Json& event, PassKind kind) { write_text_field(event, "pass_kind", pass_kind_text(kind)); }

Json pass_event_json(const PassEvent& e) {
  Json o = Json::object();
  write_float_field(o, "time", e.time);
  write_frame_field(o, "frame", e.frame);
  write_float_field(o, "sample_time", e.sample_time);
  write_frame_field(o, "sample_frame", e.sample_frame);
  write_player_id_field(o, "passer", e.passer);
  write_present_position(o, "passer_position", e.passer_position);
  write_player_id_field(o, "receiver", e.receiver);
  write_present_position(o, "receiver_position", e.receiver_position);
  write_flag_field(o, "is_team_0", e.is_team_0);
  write_float_field(o, "start_time", e.start_time);
  write_frame_field(o, "start_frame", e.start_frame);
  write_float_field(o, "duration", e.duration);
  write_float_field(o, "ball_travel_distance", e.ball_travel_distance);
  write_float_field(o, "ball_advance_distance", e.ball_advance_distance);
  write_pass_kind_field(o, e.pass_kind);
  return o;
}

Json one_timer_event_json(const OneTimerEvent& e) {
  Json o = Json::object();
  write_float_field(o, "time", e.time);
  write_frame_field(o, "frame", e.frame);
  write_player_id_field(o, "player", e.player);
  write_present_position(o, "player_position", e.player_position);
  write_player_id_field(o, "passer", e.passer);
  write_present_position(o, "passer_position", e.passer_position);
  write_flag_field(o, "is_team_0", e.is_team_0);
  write_float_field(o, "pass_start_time", e.pass_start_time);
  write_frame_field(o, "pass_start_frame", e.pass_start_frame);
  write_float_field(o, "pass_duration", e.pass_duration);
  write_float_field(o, "pass_travel_distance", e.pass_travel_distance);
  write_float_field(o, "pass_advance_distance", e.pass_advance_distance);
  write_float_field(o, "ball_speed", e.ball_speed);
  write_float_field(o, "goal_alignment", e.goal_alignment);
  return o;
}

Json center_event_json(const CenterEvent& e) {
  Json o = Json::object();
  write_float_field(o, "time", e.time);
  write_frame_field(o, "frame", e.frame);
  write_player_id_field(o, "player", e.player);
  write_present_position(o, "player_position", e.player_position);
  write_flag_field(o, "is_team_0", e.is_team_0);
  write_float_field(o, "start_time", e.start_time);
  write_frame_field(o, "start_frame", e.start_frame);
  write_float_field(o, "duration", e.duration);
  write_vector_field(o, "start_ball_position", e.start_ball_position);
  write_vector_field(o, "end_ball_position", e.end_ball_position);
  write_float_field(o, "ball_travel_distance", e.ball_travel_distance);
  write_float_field(o, "ball_advance_distance", e.ball_advance_distance);
  write_float_field(o, "lateral_centering_distance", e.lateral_centering_distance);
  return o;
}

Json half_volley_event_json(const HalfVolleyEvent& e) {
  Json o = Json::object();
  write_float_field(o, "time", e.time);
  write_frame_field(o, "frame", e.frame);
  write_float_field(o, "sample_time", e.sample_time);
  write_frame_field(o, "sample_frame", e.sample_frame);
  write_player_id_field(o, "player", e.player);
  write_present_position(o, "player_position", e.player_position);
  write_flag_field(o, "is_team_0", e.is_team_0);
  write_float_field(o, "bounce_time", e.bounce_time);
  write_frame_field(o, "bounce_frame", e.bounce_frame);
  write_float_field(o, "bounce_to_touch_seconds", e.bounce_to_touch_seconds);
  write_float_field(o, "ball_speed", e.ball_speed);
  write_float_field(o, "goal_alignment", e.goal_alignment);
  return o;
}

Result<Json> pass_module_json(const PassGroup& group, std::span<const PassEvent> events) {
  return module_json(group, &pass_team_stats_to_json, &write_pass_player_stats, events, &pass_event_json);
}
Result<Json> one_timer_module_json(const OneTimerGroup& group, std::span<const OneTimerEvent> events) {
  return module_json(group, &ball_speed_team_stats_to_json, &write_one_timer_player_stats, events,
                     &one_timer_event_json);
}
Result<Json> center_module_json(const CenterGroup& group, std::span<const CenterEvent> events) {
  return module_json(group, &center_team_stats_to_json, &write_center_player_stats, events, &center_event_json);
}
Result<Json> half_volley_module_json(const HalfVolleyGroup& group, std::span<const HalfVolleyEvent> events) {
  return module_json(group, &ball_speed_team_stats_to_json, &write_half_volley_player_stats, events,
                     &half_volley_event_json);
}

}  // namespace lumen_tally
