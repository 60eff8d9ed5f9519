#pragma once
// JSON objects of the stat records that several module writers and the stats
// frames share, the `player_stats` arrays of those modules, and the text
// members of the one-byte label enumerations of event records.
//
// A record writer adds one member (the record's object) under the given name
// to the object under construction; its members are added in the record's
// declaration order and come out in key order. Labelled lists are left out
// when they hold no entry; the optional members of BumpPlayerStats are null
// when absent. A JSON-library failure propagates as its exception, which
// to_stats_json turns into the module's StatsSerializationError, so nothing
// partial is added.

#include <cstdint>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "lumen_tally/stats/output/player_entries.hpp"

namespace lumen_tally {

using Json = nlohmann::json;

struct ControlledPlayStats;
struct AirDribbleStats;
struct BumpTeamStats;
struct BumpPlayerStats;
struct MovementStats;
struct PowerslideStats;
struct DemoTeamStats;
struct DemoPlayerStats;

// Member writers: team_zero, team_one, and each player entry's stats.
void controlled_play_stats_to_json(Json& object, std::string_view name, const ControlledPlayStats& stats);
void air_dribble_stats_to_json(Json& object, std::string_view name, const AirDribbleStats& stats);
void bump_team_stats_to_json(Json& object, std::string_view name, const BumpTeamStats& stats);
void write_movement_stats_field(Json& object, std::string_view name, const MovementStats& stats);
void powerslide_stats_to_json(Json& object, std::string_view name, const PowerslideStats& stats);
void demo_team_stats_to_json(Json& object, std::string_view name, const DemoTeamStats& stats);

// The movement record's object itself (the movement stats frame writes its
// player entries with it).
Json movement_stats_to_json(const MovementStats& stats);

// "player_stats": [{"player_id", "stats"}, ...] in the given (player) order.
void write_controlled_play_player_stats(Json& module, const std::vector<PlayerEntry<ControlledPlayStats>>& players);
void write_air_dribble_player_stats(Json& module, const std::vector<PlayerEntry<AirDribbleStats>>& players);
void write_bump_player_stats(Json& module, const std::vector<PlayerEntry<BumpPlayerStats>>& players);
void write_powerslide_player_stats(Json& module, const std::vector<PlayerEntry<PowerslideStats>>& players);
void write_demo_player_stats(Json& module, const std::vector<PlayerEntry<DemoPlayerStats>>& players);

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
