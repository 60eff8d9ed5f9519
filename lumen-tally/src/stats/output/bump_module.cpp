/*
 * Writes bumps and their per-team and per-player records as JSON. The module function combines two
 * separate inputs, the already counted group and the list of events, and does not check one
 * against the other. Events pass through the list writer to the single-event writer, keeping their
 * order.
 */
#include "stats/output/bump_module.hpp"

#include <nlohmann/json.hpp>

#include "stats/calculators/bump.hpp"
#include "lumen_tally/stats/output/player_entries.hpp"
#include "lumen_tally/stats/output/record_json.hpp"
#include "lumen_tally/stats/output/stat_json.hpp"
#include "stats/output/stat_records_json.hpp"

namespace lumen_tally {

Json bump_event_json(const BumpEvent& event) {
  Json object = Json::object();
  write_float_field(object, "time", event.time);
  write_frame_field(object, "frame", event.frame);
  write_player_id_field(object, "initiator", event.initiator);
  write_player_id_field(object, "victim", event.victim);
  write_flag_field(object, "initiator_is_team_0", event.initiator_is_team_0);
  write_flag_field(object, "victim_is_team_0", event.victim_is_team_0);
  // Written from the stored flag, not worked out from the two team flags above, so whoever fills
  // the event must keep the three consistent.
  write_flag_field(object, "is_team_bump", event.is_team_bump);
  write_float_field(object, "strength", event.strength);
  write_float_field(object, "confidence", event.confidence);
  write_float_field(object, "contact_distance", event.contact_distance);
  write_float_field(object, "closing_speed", event.closing_speed);
  write_float_field(object, "victim_impulse", event.victim_impulse);
  write_vector_field(object, "initiator_position", event.initiator_position);
  write_vector_field(object, "victim_position", event.victim_position);
  return object;
}

Json bump_events_json(std::span<const BumpEvent> events) {
  Json array = Json::array();
  for (const BumpEvent& event : events) array.push_back(bump_event_json(event));
  return array;
}

Result<Json> bump_module_json(const BumpGroup& group, std::span<const BumpEvent> events) {
  return to_stats_json([&](Json& module) {
    write_record_field(module, "team_zero", group.team_zero);
    write_record_field(module, "team_one", group.team_one);
    // The group's players are put in order first, so the output does not follow the container's
    // own iteration order.
    write_record_player_stats(module, sorted_player_entries(group.players));
    write_value_field(module, "events", bump_events_json(events));
  });
}

}  // namespace lumen_tally
