// The beaten-to-ball events in the whiff group and the beaten_to_ball
// module's JSON.

#include "stats/output/beaten_to_ball_module.hpp"

#include <nlohmann/json.hpp>

#include "stats/calculators/beaten_to_ball.hpp"
#include "lumen_tally/stats/output/stat_json.hpp"

namespace lumen_tally {

// The count goes to event.player, the one who was beaten; event.winner gets nothing here.
void whiff_group_add_beaten_to_ball(WhiffGroup& group, const BeatenToBallEvent& event) {
  group.players[event.player].beaten_to_ball_count += 1;
}

Json beaten_to_ball_event_to_json(const BeatenToBallEvent& e) {
  Json o = Json::object();
  write_float_field(o, "time", e.time);
  write_frame_field(o, "frame", e.frame);
  write_player_id_field(o, "player", e.player);
  write_player_id_field(o, "winner", e.winner);
  write_flag_field(o, "is_team_0", e.is_team_0);
  // An absent position leaves the key out instead of writing null, so a consumer has to test
  // whether the key exists.
  if (e.player_position) write_vector_field(o, "player_position", *e.player_position);
  write_float_field(o, "distance_at_touch", e.distance_at_touch);
  write_float_field(o, "margin_seconds", e.margin_seconds);
  write_float_field(o, "approach_speed", e.approach_speed);
  write_float_field(o, "velocity_alignment", e.velocity_alignment);
  write_flag_field(o, "dodge_active", e.dodge_active);
  write_flag_field(o, "aerial", e.aerial);
  return o;
}

Result<Json> beaten_to_ball_module_json(std::span<const BeatenToBallEvent> events) {
  return to_stats_json([&](Json& module) {
    Json list = Json::array();
    // The JSON type has no reserve of its own, so the underlying vector is reached through
    // get_ref. That works because list was just made an array; on a value of another type get_ref
    // throws.
    list.get_ref<Json::array_t&>().reserve(events.size());
    for (const BeatenToBallEvent& event : events) list.push_back(beaten_to_ball_event_to_json(event));
    // list is moved, as nothing reads it afterwards.
    write_value_field(module, "events", std::move(list));
  });
}

}  // namespace lumen_tally
