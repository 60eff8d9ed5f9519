/*
 * Turns the powerslide and movement groups, with their event lists, into JSON module objects. Each
 * module writer fills its object inside a callback given to to_stats_json, and hands its event
 * writer to events_json for the elements of the list. No statistic is computed here: the values go
 * out as the group and the events hold them.
 */
#include "stats/output/movement_module.hpp"

#include <nlohmann/json.hpp>

#include "stats/calculators/movement.hpp"
#include "stats/calculators/powerslide.hpp"
#include "lumen_tally/stats/output/player_entries.hpp"
#include "lumen_tally/stats/output/record_json.hpp"
#include "lumen_tally/stats/output/stat_json.hpp"
#include "stats/output/stat_records_json.hpp"

namespace lumen_tally {

Json powerslide_event_json(const PowerslideEvent& event) {
  // Json is nlohmann::json, whose objects keep their keys sorted, so the order of these writes
  // does not set the order in the object: "active" comes before "frame" though it is written last.
  Json object = Json::object();
  write_float_field(object, "time", event.time);
  write_frame_field(object, "frame", event.frame);
  write_player_id_field(object, "player", event.player);
  if (event.player_position) write_vector_field(object, "player_position", *event.player_position);
  write_flag_field(object, "is_team_0", event.is_team_0);
  write_flag_field(object, "active", event.active);
  return object;
}

Json movement_event_json(const MovementEvent& event) {
  Json object = Json::object();
  write_float_field(object, "time", event.time);
  write_frame_field(object, "frame", event.frame);
  write_float_field(object, "end_time", event.end_time);
  write_frame_field(object, "end_frame", event.end_frame);
  write_player_id_field(object, "player", event.player);
  if (event.player_position) write_vector_field(object, "player_position", *event.player_position);
  write_flag_field(object, "is_team_0", event.is_team_0);
  write_float_field(object, "dt", event.dt);
  write_float_field(object, "speed", event.speed);
  write_float_field(object, "distance", event.distance);
  write_text_field(object, "speed_band", event.speed_band);
  write_text_field(object, "height_band", event.height_band);
  return object;
}

Result<Json> powerslide_module_json(const PowerslideGroup& group, std::span<const PowerslideEvent> events) {
  // The callback holds the group and the span by reference, and the span owns no events, so the
  // calculator's list must stay alive and unchanged until this call returns.
  return to_stats_json([&](Json& module) {
    write_record_field(module, "team_zero", group.team_zero);
    write_record_field(module, "team_one", group.team_one);
    write_record_player_stats(module, sorted_player_entries(group.players));
    write_value_field(module, "events", events_json(events, powerslide_event_json));
  });
}

Result<Json> movement_module_json(const MovementGroup& group, std::span<const MovementEvent> events) {
  return to_stats_json([&](Json& module) {
    write_record_field(module, "team_zero", group.team_zero);
    write_record_field(module, "team_one", group.team_one);
    // The callback assigns the whole stats value, so whatever it held before is replaced by the
    // record's JSON, not merged with it.
    write_player_stats_field(module, sorted_player_entries(group.players),
                             [](Json& stats, const MovementStats& record) { stats = record_json(record); });
    write_value_field(module, "events", events_json(events, movement_event_json));
  });
}

}  // namespace lumen_tally
