/*
 * Writes the module objects for passes, one-timers, centers and half volleys from a group of
 * records and a list of events. The four module writers differ only in their types and in the
 * event writer they hand to the shared module_json template, which fills the object inside
 * to_stats_json. The event writers copy stored fields and derive no figures of their own.
 */
#include "stats/output/passing_play_modules.hpp"

#include <nlohmann/json.hpp>

#include "stats/calculators/center.hpp"
#include "stats/calculators/half_volley.hpp"
#include "stats/calculators/one_timer.hpp"
#include "stats/calculators/pass.hpp"
#include "stats/output/module_record_builders.hpp"
#include "lumen_tally/stats/output/record_json.hpp"
#include "lumen_tally/stats/output/stat_json.hpp"

namespace lumen_tally {

namespace {

// Tests the optional before reading it, so an absent position adds no key at all rather than a
// null; code that reads the output has to check that the key exists.
void write_present_position(Json& o, std::string_view key, const std::optional<trovine::Vector3f>& position) {
  if (position) write_vector_field(o, key, *position);
}

// The module object of a team-form module with events.
template <class Group, class Event>
Result<Json> module_json(const Group& group, std::span<const Event> events, Json (*one)(const Event&)) {
  // Event is deduced from both the span and the function pointer, so a list paired with another
  // event's writer does not compile. Group is deduced on its own and only needs the members used
  // below, so it is the callers' signatures that keep a group with its own events.
  return to_stats_json([&](Json& module) {
    write_record_field(module, "team_zero", group.team_zero);
    write_record_field(module, "team_one", group.team_one);
    write_record_player_stats(module, sorted_player_entries(group.players));
    write_value_field(module, "events", events_json(events, one));
  });
}

}  // namespace

// Sits outside the unnamed namespace and is declared in the header, so other sources can write the
// same key with the same text. The kind goes out as the text from pass_kind_text, not as the
// enum's number.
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
  // Written from its own field; nothing here works it out from time and start_time, so code that
  // changes one of those times has to update the duration as well.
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
  // The two positions are tested separately: an event with a passer position but no player
  // position gets "passer_position" alone, while both player ids are written either way.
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
  // Unlike the player's position, both ball positions are written without a test, so they do not
  // depend on whether player_position is present.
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
  // The plain function's address lets the template deduce Event from its signature; a lambda
  // passed here would not convert to the pointer during deduction.
  return module_json(group, events, &pass_event_json);
}
Result<Json> one_timer_module_json(const OneTimerGroup& group, std::span<const OneTimerEvent> events) {
  return module_json(group, events, &one_timer_event_json);
}
Result<Json> center_module_json(const CenterGroup& group, std::span<const CenterEvent> events) {
  return module_json(group, events, &center_event_json);
}
Result<Json> half_volley_module_json(const HalfVolleyGroup& group, std::span<const HalfVolleyEvent> events) {
  return module_json(group, events, &half_volley_event_json);
}

}  // namespace lumen_tally
