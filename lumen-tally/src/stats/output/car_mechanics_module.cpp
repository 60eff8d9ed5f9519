/*
 * Produces the JSON of four car mechanics: wavedash, speed flip, half flip and dodge. The first
 * three share two templates, one for the full module with player records and events, one for the
 * stats frame with player records alone; the public functions just choose the group and the event
 * writer. Dodges have no group, so their module holds events only and they have no frame form. The
 * event writers copy stored values and calculate nothing, so derived figures must be complete
 * before an event arrives here.
 */
#include "stats/output/car_mechanics_module.hpp"

#include <string>

#include <nlohmann/json.hpp>

#include "stats/calculators/flip_impulse.hpp"
#include "stats/calculators/half_flip.hpp"
#include "stats/calculators/speed_flip.hpp"
#include "stats/calculators/wavedash.hpp"
#include "lumen_tally/stats/output/player_entries.hpp"
#include "lumen_tally/stats/output/record_json.hpp"
#include "lumen_tally/stats/output/stat_json.hpp"

namespace lumen_tally {

namespace {

// Works for a group type with a players member that sorted_player_entries accepts. Event is
// deduced from the span, so callers must pass a real std::span; a vector would not match. write
// turns one event into JSON and is handed on to events_json.
template <class Group, class Event, class Write>
Result<Json> mechanic_module_json(const Group& group, std::span<const Event> events, Write write) {
  return to_stats_json([&](Json& module) {
    write_record_player_stats(module, sorted_player_entries(group.players));
    write_value_field(module, "events", events_json(events, write));
  });
}

// Writes the player records with the same two calls as the full module, so a player's record has
// the same shape in both outputs. A change to one of the templates should be made in the other as
// well.
template <class Group>
Result<Json> mechanic_frame_json(const Group& group) {
  return to_stats_json([&](Json& frame) { write_record_player_stats(frame, sorted_player_entries(group.players)); });
}

// Writes a ground vector as a plain two-element array in which position tells the components
// apart: (1, 0) gives 1 first and 0 second. Both numbers go through float_json, so they are
// converted by the shared helper and not by the library's default.
void write_ground_pair_field(Json& object, std::string_view key, const GroundVector& pair) {
  Json array = Json::array();
  array.push_back(float_json(pair[0]));
  array.push_back(float_json(pair[1]));
  write_value_field(object, key, std::move(array));
}

// The object nested under a dodge event when an impulse estimate exists. Each member is written
// unconditionally, so absence is expressed one level up, by the whole object being null.
Json dodge_impulse_json(const DodgeImpulseEstimate& e) {
  Json object = Json::object();
  write_vector_field(object, "start_position", e.start_position);
  write_vector_field(object, "end_position", e.end_position);
  write_float_field(object, "start_speed", e.start_speed);
  write_float_field(object, "end_speed", e.end_speed);
  write_vector_field(object, "raw_velocity_delta", e.raw_velocity_delta);
  write_vector_field(object, "estimated_impulse_delta", e.estimated_impulse_delta);
  write_vector_field(object, "estimated_direction", e.estimated_direction);
  // This direction has two components, unlike the vectors around it, and therefore needs the pair
  // writer.
  write_ground_pair_field(object, "estimated_horizontal_direction", e.estimated_horizontal_direction);
  write_float_field(object, "estimated_impulse_magnitude", e.estimated_impulse_magnitude);
  write_float_field(object, "estimated_horizontal_impulse_magnitude", e.estimated_horizontal_impulse_magnitude);
  write_float_field(object, "local_forward_component", e.local_forward_component);
  write_float_field(object, "local_right_component", e.local_right_component);
  write_float_field(object, "local_up_component", e.local_up_component);
  write_text_field(object, "direction_label", e.direction_label);
  write_count_field(object, "boost_sample_count", e.boost_sample_count);
  write_count_field(object, "sample_count", e.sample_count);
  write_float_field(object, "boost_compensation_magnitude", e.boost_compensation_magnitude);
  write_float_field(object, "confidence", e.confidence);
  return object;
}

// Like the impulse object, this is all or nothing: a dodge without rotation data has null in its
// place, not an object with empty members. Its sample_count is separate from the one in the
// impulse object.
Json dodge_rotation_json(const DodgeRotation& r) {
  Json object = Json::object();
  write_float_field(object, "onset_pitch_rate", r.onset_pitch_rate);
  write_float_field(object, "onset_roll_rate", r.onset_roll_rate);
  write_float_field(object, "onset_yaw_rate", r.onset_yaw_rate);
  write_float_field(object, "min_forward_z", r.min_forward_z);
  write_float_field(object, "max_forward_deviation_degrees", r.max_forward_deviation_degrees);
  write_float_field(object, "max_up_deviation_degrees", r.max_up_deviation_degrees);
  write_float_field(object, "min_up_z", r.min_up_z);
  write_count_field(object, "sample_count", r.sample_count);
  return object;
}

}  // namespace

// The event carries two moments, its own time and frame and those of the dodge before it.
// Consumers matching events to frames need to pick the right pair.
Json wavedash_event_json(const WavedashEvent& e) {
  Json object = Json::object();
  write_float_field(object, "time", e.time);
  write_frame_field(object, "frame", e.frame);
  write_player_id_field(object, "player", e.player);
  write_flag_field(object, "is_team_0", e.is_team_0);
  write_float_field(object, "dodge_time", e.dodge_time);
  write_frame_field(object, "dodge_frame", e.dodge_frame);
  // Taken from the event as stored, not computed here from time and dodge_time.
  write_float_field(object, "time_since_dodge", e.time_since_dodge);
  write_vector_field(object, "dodge_position", e.dodge_position);
  write_vector_field(object, "landing_position", e.landing_position);
  write_float_field(object, "start_speed", e.start_speed);
  write_float_field(object, "landing_speed", e.landing_speed);
  write_float_field(object, "horizontal_speed_gain", e.horizontal_speed_gain);
  write_float_field(object, "landing_uprightness", e.landing_uprightness);
  write_float_field(object, "confidence", e.confidence);
  return object;
}

// Holds both the event's own time and frame and a resolved pair, written under separate keys. Json
// objects keep their keys sorted, so the order of these calls does not decide the order of members
// in the result.
Json speed_flip_event_json(const SpeedFlipEvent& e) {
  Json object = Json::object();
  write_float_field(object, "time", e.time);
  write_frame_field(object, "frame", e.frame);
  write_float_field(object, "resolved_time", e.resolved_time);
  write_frame_field(object, "resolved_frame", e.resolved_frame);
  write_player_id_field(object, "player", e.player);
  write_flag_field(object, "is_team_0", e.is_team_0);
  write_float_field(object, "time_since_kickoff_start", e.time_since_kickoff_start);
  write_vector_field(object, "start_position", e.start_position);
  write_vector_field(object, "end_position", e.end_position);
  write_float_field(object, "start_speed", e.start_speed);
  write_float_field(object, "max_speed", e.max_speed);
  write_float_field(object, "forward_speed_gain", e.forward_speed_gain);
  write_float_field(object, "min_travel_alignment", e.min_travel_alignment);
  write_float_field(object, "max_forward_deviation_degrees", e.max_forward_deviation_degrees);
  write_float_field(object, "roll_sweep_degrees", e.roll_sweep_degrees);
  write_float_field(object, "dodge_side_component", e.dodge_side_component);
  write_float_field(object, "confidence", e.confidence);
  return object;
}

// Unlike the speed flip and dodge events, this one has no resolved time or frame, so code that
// reads all mechanics alike cannot count on those keys.
Json half_flip_event_json(const HalfFlipEvent& e) {
  Json object = Json::object();
  write_float_field(object, "time", e.time);
  write_frame_field(object, "frame", e.frame);
  write_player_id_field(object, "player", e.player);
  write_flag_field(object, "is_team_0", e.is_team_0);
  write_vector_field(object, "start_position", e.start_position);
  write_vector_field(object, "end_position", e.end_position);
  write_float_field(object, "start_speed", e.start_speed);
  write_float_field(object, "end_speed", e.end_speed);
  write_float_field(object, "start_backward_alignment", e.start_backward_alignment);
  write_float_field(object, "best_reorientation_alignment", e.best_reorientation_alignment);
  write_float_field(object, "best_forward_reversal", e.best_forward_reversal);
  write_float_field(object, "max_forward_vertical", e.max_forward_vertical);
  write_float_field(object, "confidence", e.confidence);
  return object;
}

Json dodge_event_json(const DodgeEvent& e) {
  Json object = Json::object();
  write_float_field(object, "time", e.time);
  write_frame_field(object, "frame", e.frame);
  write_float_field(object, "resolved_time", e.resolved_time);
  write_frame_field(object, "resolved_frame", e.resolved_frame);
  write_player_id_field(object, "player", e.player);
  write_flag_field(object, "is_team_0", e.is_team_0);
  // A default-constructed Json is null. Both branches give a Json, so the key is present either
  // way, and the optional is dereferenced only when it holds a value.
  write_value_field(object, "dodge_impulse", e.dodge_impulse ? dodge_impulse_json(*e.dodge_impulse) : Json());
  write_value_field(object, "dodge_rotation", e.dodge_rotation ? dodge_rotation_json(*e.dodge_rotation) : Json());
  write_opt_vector_field(object, "dodge_torque", e.dodge_torque);
  return object;
}

// The event type of the span and the writer must belong together; a writer for another event type
// would fail to compile.
Result<Json> wavedash_module_json(const WavedashGroup& group, std::span<const WavedashEvent> events) {
  return mechanic_module_json(group, events, wavedash_event_json);
}
Result<Json> speed_flip_module_json(const SpeedFlipGroup& group, std::span<const SpeedFlipEvent> events) {
  return mechanic_module_json(group, events, speed_flip_event_json);
}
Result<Json> half_flip_module_json(const HalfFlipGroup& group, std::span<const HalfFlipEvent> events) {
  return mechanic_module_json(group, events, half_flip_event_json);
}
// Takes no group, so the shared template does not fit and the events member is written directly.
Result<Json> dodge_module_json(std::span<const DodgeEvent> events) {
  return to_stats_json([&](Json& module) { write_value_field(module, "events", events_json(events, dodge_event_json)); });
}

// The frame variants take the group alone, so they can be called without an event list.
Result<Json> wavedash_frame_stats_json(const WavedashGroup& group) { return mechanic_frame_json(group); }
Result<Json> speed_flip_frame_stats_json(const SpeedFlipGroup& group) { return mechanic_frame_json(group); }
Result<Json> half_flip_frame_stats_json(const HalfFlipGroup& group) { return mechanic_frame_json(group); }

}  // namespace lumen_tally
