#pragma once
// The "movement" and "powerslide" modules' output: both team records, the
// players' records in player order, and the calculator's events in stored
// order.

#include <span>

#include <nlohmann/json_fwd.hpp>

#include "lumen_tally/error.hpp"
#include "lumen_tally/stats/output/module_records.hpp"

namespace lumen_tally {

using Json = nlohmann::json;

struct MovementEvent;
struct PowerslideEvent;

// time, frame, player, player_position (left out when absent), is_team_0, active.
Json powerslide_event_json(const PowerslideEvent& event);
// time, frame, end_time, end_frame, player, player_position (left out when
// absent), is_team_0, dt, speed, distance, speed_band, height_band.
Json movement_event_json(const MovementEvent& event);
// {"team_zero", "team_one", "player_stats", "events"}.
Result<Json> powerslide_module_json(const PowerslideGroup& group, std::span<const PowerslideEvent> events);
Result<Json> movement_module_json(const MovementGroup& group, std::span<const MovementEvent> events);

}  // namespace lumen_tally
