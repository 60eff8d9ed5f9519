#pragma once
// The text members of the one-byte label enumerations of event records (the
// stat records themselves are written from their descriptions,
// record_json.hpp). A JSON-library failure propagates as its exception,
// which to_stats_json turns into the module's StatsSerializationError, so
// nothing partial is added.

#include <cstdint>
#include <string_view>

#include <nlohmann/json_fwd.hpp>


namespace lumen_tally {

using Json = nlohmann::json;

// Event label members (texts of stat_labels.hpp; "unknown" for a byte that
// names no variant).
void write_pickup_field_half_field(Json& event, std::uint8_t stored);  // "field_half"
void write_pickup_activity_field(Json& event, std::uint8_t stored);    // "activity"
void write_pickup_detection_field(Json& event, std::uint8_t stored);   // "detection"
void write_pickup_pad_zone_field(Json& event, std::uint8_t stored);    // "pad_zone"
// The positioning streams' "state".
void write_player_activity_state_field(Json& event, std::uint8_t stored);
void write_field_third_state_field(Json& event, std::uint8_t stored);
void write_field_half_state_field(Json& event, std::uint8_t stored);
void write_ball_depth_state_field(Json& event, std::uint8_t stored);
void write_depth_role_state_field(Json& event, std::uint8_t stored);
void write_shadow_defense_state_field(Json& event);  // always "shadowing"
// "state": {"closest_to_ball_team", "closest_to_ball_absolute", "farthest_from_ball"}.
void write_ball_proximity_state_field(Json& event, bool closest_to_ball_team, bool closest_to_ball_absolute,
                                      bool farthest_from_ball);

}  // namespace lumen_tally
