/*
 * Turns the demo group and a list of demolitions into JSON. demo_module_json fills the module
 * object inside the callback it gives to to_stats_json: first the team records, then the players
 * as sorted_player_entries orders them, then the demolitions. The list is built one event at a
 * time in the order of the span, so the caller decides that order.
 */
#include "stats/output/demo_module.hpp"

#include <nlohmann/json.hpp>

#include "stats/calculators/demo.hpp"
#include "lumen_tally/stats/output/player_entries.hpp"
#include "lumen_tally/stats/output/record_json.hpp"
#include "lumen_tally/stats/output/stat_json.hpp"
#include "stats/output/stat_records_json.hpp"

namespace lumen_tally {

Json demolition_event_json(const DemolitionEvent& event) {
  Json object = Json::object();
  write_float_field(object, "time", event.time);
  write_frame_field(object, "frame", event.frame);
  write_player_id_field(object, "attacker", event.attacker);
  write_player_id_field(object, "victim", event.victim);
  // Teams and positions that are not known are left out, not null.
  if (event.attacker_is_team_0) write_flag_field(object, "attacker_is_team_0", *event.attacker_is_team_0);
  // The test is for presence, not for the flag's value: a victim known to be on team one has the
  // flag set to false, and it is still written.
  if (event.victim_is_team_0) write_flag_field(object, "victim_is_team_0", *event.victim_is_team_0);
  if (event.attacker_position) write_vector_field(object, "attacker_position", *event.attacker_position);
  if (event.victim_position) write_vector_field(object, "victim_position", *event.victim_position);
  return object;
}

Json demolition_events_json(std::span<const DemolitionEvent> events) {
  // A default Json would be null; starting from an array makes an empty span come out as [].
  Json array = Json::array();
  for (const DemolitionEvent& event : events) array.push_back(demolition_event_json(event));
  return array;
}

Result<Json> demo_module_json(const DemoGroup& group, std::span<const DemolitionEvent> events) {
  return to_stats_json([&](Json& module) {
    write_record_field(module, "team_zero", group.team_zero);
    write_record_field(module, "team_one", group.team_one);
    write_record_player_stats(module, sorted_player_entries(group.players));
    write_value_field(module, "demolitions", demolition_events_json(events));
  });
}

}  // namespace lumen_tally
