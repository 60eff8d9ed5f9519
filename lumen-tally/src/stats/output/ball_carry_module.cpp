/*
 * Builds the JSON of two stats modules, ball carries and air dribbles, from one shared group. Each
 * module function picks its own half of the group, writes both team records and the player
 * records, and then appends the event list through a common helper. The events are written exactly
 * as passed, without a check of their kind, so the caller must hand each module its own events.
 */
#include "stats/output/ball_carry_module.hpp"

#include <nlohmann/json.hpp>

#include "stats/calculators/ball_carry.hpp"
#include "lumen_tally/stats/output/record_json.hpp"
#include "lumen_tally/stats/output/stat_json.hpp"
#include "stats/output/stat_records_json.hpp"

namespace lumen_tally {

Json carry_event_json(const BallCarryEvent& e) {
  Json o = Json::object();
  write_player_id_field(o, "player_id", e.player_id);
  write_flag_field(o, "is_team_0", e.is_team_0);
  write_text_field(o, "kind", ball_carry_kind_text(e.kind));
  write_vector_field(o, "start_position", e.start_position);
  write_vector_field(o, "end_position", e.end_position);
  write_frame_field(o, "start_frame", e.start_frame);
  write_frame_field(o, "end_frame", e.end_frame);
  write_float_field(o, "start_time", e.start_time);
  write_float_field(o, "end_time", e.end_time);
  write_float_field(o, "duration", e.duration);
  write_float_field(o, "straight_line_distance", e.straight_line_distance);
  write_float_field(o, "path_distance", e.path_distance);
  write_float_field(o, "average_horizontal_gap", e.average_horizontal_gap);
  write_float_field(o, "average_vertical_gap", e.average_vertical_gap);
  write_float_field(o, "average_speed", e.average_speed);
  write_count_field(o, "touch_count", e.touch_count);
  write_count_field(o, "air_touch_count", e.air_touch_count);
  // Without an origin the key is left out altogether, not written as null, so a reader has to test
  // for its presence.
  if (e.air_dribble_origin) {
    write_text_field(o, "air_dribble_origin", air_dribble_origin_text(*e.air_dribble_origin));
  }
  return o;
}

// An empty span still writes "events", as an empty array.
void write_carry_events_field(Json& module, std::span<const BallCarryEvent> events) {
  Json array = Json::array();
  // The JSON value has no reserve of its own, so the underlying array is reached to avoid regrowth
  // while events are appended.
  array.get_ref<Json::array_t&>().reserve(events.size());
  for (const BallCarryEvent& event : events) array.push_back(carry_event_json(event));
  write_value_field(module, "events", std::move(array));
}

Result<Json> ball_carry_module_json(const BallCarryGroup& group, std::span<const BallCarryEvent> events) {
  return to_stats_json([&](Json& module) {
    write_record_field(module, "team_zero", group.carry_team_zero);
    write_record_field(module, "team_one", group.carry_team_one);
    // The player entries are sorted first, so the output does not depend on the iteration order of
    // the map.
    write_record_player_stats(module, sorted_player_entries(group.carry_players));
    write_carry_events_field(module, events);
  });
}

// Has the same layout as the carry module, but reads the air_dribble members of the group.
Result<Json> air_dribble_module_json(const BallCarryGroup& group, std::span<const BallCarryEvent> events) {
  return to_stats_json([&](Json& module) {
    write_record_field(module, "team_zero", group.air_dribble_team_zero);
    write_record_field(module, "team_one", group.air_dribble_team_one);
    write_record_player_stats(module, sorted_player_entries(group.air_dribble_players));
    write_carry_events_field(module, events);
  });
}

}  // namespace lumen_tally
