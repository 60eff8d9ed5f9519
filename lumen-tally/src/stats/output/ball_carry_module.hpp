#pragma once
// The module outputs of the "ball_carry" and "air_dribble" modules: both team
// records, the players' records in player order and the calculator's carry
// events in closing order, one event writer for both.

#include <span>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "lumen_tally/error.hpp"
#include "lumen_tally/stats/output/module_records.hpp"
#include "lumen_tally/stats/output/player_entries.hpp"

namespace lumen_tally {

using Json = nlohmann::json;

struct BallCarryEvent;

// One carry segment: 17 members, and air_dribble_origin when it has one.
Json carry_event_json(const BallCarryEvent& event);
// "events": every segment in list order.
void write_carry_events_field(Json& module, std::span<const BallCarryEvent> events);

// {"team_zero", "team_one", "player_stats", "events"}.
Result<Json> ball_carry_module_json(const BallCarryGroup& group, std::span<const BallCarryEvent> events);
Result<Json> air_dribble_module_json(const BallCarryGroup& group, std::span<const BallCarryEvent> events);

}  // namespace lumen_tally
