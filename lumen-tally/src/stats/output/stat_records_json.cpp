/*
 * Writes event labels that are stored as one byte, or passed as flags, into a JSON event object.
 * Each byte goes through a text function of stat_labels.hpp, and the text is stored under a fixed
 * key. The positioning writers share the key "state", so an event object is meant for one of them,
 * chosen by its stream. Nothing is kept between calls.
 */
#include "stats/output/stat_records_json.hpp"

#include <utility>

#include "lumen_tally/stats/output/record_json.hpp"
#include "lumen_tally/stats/output/stat_json.hpp"
#include "lumen_tally/stats/records/rotation_role.hpp"
#include "stats/stat_labels.hpp"

namespace lumen_tally {

// The caller picks the key here, and the role comes as an enum rather than a stored byte, so one
// record can hold several role texts under different names.
void write_rotation_role_text_field(Json& object, std::string_view key, RotationRole role) {
  write_text_field(object, key, rotation_role_text(role));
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
  // The nested object is finished before it is moved into the event, so an exception while it is
  // built leaves the event without a "state". The flags are written independently; several may be
  // true at once.
  Json state = Json::object();
  write_flag_field(state, "closest_to_ball_team", closest_to_ball_team);
  write_flag_field(state, "closest_to_ball_absolute", closest_to_ball_absolute);
  write_flag_field(state, "farthest_from_ball", farthest_from_ball);
  write_value_field(event, "state", std::move(state));
}

}  // namespace lumen_tally
